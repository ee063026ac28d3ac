/*
 * Shapes the live input by a spectrum taken from that same input, then sends it through a gate
 * into a large room and pans the result. wideEffect() builds the chain and keeps the cross map,
 * which the footswitch later freezes or frees. The `_isCaptured` flag, the `captured` node and the
 * map's freeze state are meant to change together: toggling flips them, while a reset or a new
 * build returns them to live.
 */
#include "BrellinFuzzmoor/Pedals/Freeze/TunedVerbPedal.h"

#include "BrellinFuzzmoor/Pedals/Freeze/SnapshotButton.h"
#include "BrellinFuzzmoor/Pedals/Delay/DelayGraph.h"
#include "BrellinFuzzmoor/Pedals/Reverb/ReverbGraph.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "BrellinSynth/Generators/Routing/ChannelSelect.h"
#include "BrellinSynth/Generators/Spatial/Pan2.h"
#include "BrellinSynth/Generators/Spectral/SpectralChain.h"
#include "BrellinSynth/Generators/Spectral/SpectralCrossMap.h"
#include "Platform/MainExecutor.h"

#include <cassert>

namespace fuzzmoor {

TunedVerbPedal::TunedVerbPedal(int inputBus, int outputBus)
    : Pedal({.name = "TunedVerb", .inputBus = inputBus, .outputBus = outputBus, .initialMix = 0.4}) {}

TunedVerbPedal::~TunedVerbPedal() = default;

std::string TunedVerbPedal::summary() const {
    return "Capture a moment's spectrum as a filter and pour your playing through it into a vast room.";
}

std::vector<PedalKnob> TunedVerbPedal::effectKnobs() const {
    return {{"Time", time.node(), timeRange}, {"Damp", damp.node(), dampRange}, {"Pan", pan.node(), panRange}};
}

std::vector<PedalButton> TunedVerbPedal::effectButtons() const {
    return {snapshotButton(*this, "Capture", "Live", captured.node(), &TunedVerbPedal::isCaptured,
                           &TunedVerbPedal::toggleCapture)};
}

std::vector<TempoSyncableParam> TunedVerbPedal::tempoSyncableParams() const {
    return {delay::syncableTime("time", "Time", time.node(), timeRange)};
}

// Drops the old map before the new graph is made, so a press cannot reach a map from an earlier
// build. The new map starts unfrozen, and the flag and node are cleared to match.
void TunedVerbPedal::willBuildGraph() {
    _crossMap = nullptr;
    _isCaptured = false;
    captured.set(0.0);
}

StereoSignal TunedVerbPedal::wideEffect(const brellin::ValidGeneratorInput& input) {
    using brellin::operator*;
    namespace SpectralChain = brellin::SpectralChain;
    // Analysis only: this chain supplies the spectrum that the dual stage below reads. Both chains
    // use the same fftSize and hopSize so that their bins and frames line up.
    auto side = std::make_shared<SpectralChain::Audio>(
        SpectralChain::Parameters{.input = input, .fftSize = fftSize, .hopSize = hopSize, .analyzeOnly = true});
    auto map = std::make_shared<brellin::SpectralCrossMap>(brellin::SpectralCrossMap::Parameters{
        .fftSize = fftSize, .normalization = brellin::CrossMapNormalization::maxMagnitude, .floor = 0.0, .mode = 1.0});
    map->setMode(crossMapMode);
    _crossMap = map;
    auto filtered = std::make_shared<SpectralChain::Audio>(SpectralChain::Parameters{
        .input = input, .fftSize = fftSize, .hopSize = hopSize, .stages = {brellin::SpectralStage::dual(map, side)}});
    // The gate sits before the room, not after it, so closing it stops new sound from entering
    // while the tail already in the room can still ring out.
    const brellin::ValidGeneratorInput gated = filtered * captured.node();
    // The dry level is 0, so the room adds no direct copy of the filtered signal.
    const brellin::ValidGeneratorInput room = reverb::room(
        gated, roomSize, time.node(), damp.node(), {.early = 0.4, .tail = 0.5, .dry = verbDryLevel}, sampleRate());
    auto panned = std::make_shared<brellin::Pan2>(brellin::Pan2::Parameters{.input = room, .pan = pan.node()});
    return StereoSignal{panned->left(), panned->right()};
}

void TunedVerbPedal::toggleCapture() {
    assert(platform::isMainThread() && "pedals are used on the main thread only");
    const bool wasCaptured = _isCaptured;
    // There is no map before the first build. A press then changes only the flag and the node, and
    // the next build clears both.
    if (_crossMap) _crossMap->setFreeze(!wasCaptured);
    _isCaptured = !wasCaptured;
    captured.set(wasCaptured ? 0.0 : 1.0);
}

void TunedVerbPedal::releaseNow() {
    if (_crossMap) _crossMap->setFreeze(false);
    _isCaptured = false;
    captured.set(0.0);
}

}  // namespace fuzzmoor
