/*
 * Runs a spectral freeze into a reverb and fades that wash in over the untouched input. effect()
 * builds the graph and records its freeze, and the footswitch then drives every recorded freeze
 * together with the `frozen` node that opens the fade. Letting go happens in two steps, the fade
 * at once and the freezes later on the main executor. A generation counter shared by presses,
 * resets and builds decides whether such a delayed step still counts.
 */
#include "BrellinFuzzmoor/Pedals/Freeze/FreezVerbPedal.h"

#include "BrellinFuzzmoor/Pedals/Freeze/SnapshotButton.h"
#include "BrellinFuzzmoor/Pedals/Reverb/ReverbGraph.h"
#include "BrellinSynth/Generators/Filters/Lag.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "BrellinSynth/Generators/Reverb/FreeVerb.h"
#include "BrellinSynth/Generators/Spectral/SpectralChain.h"
#include "BrellinSynth/Generators/Spectral/SpectralFreeze.h"
#include "Platform/MainExecutor.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>

namespace fuzzmoor {

FreezVerbPedal::FreezVerbPedal(int inputBus, int outputBus)
    : Pedal({.name = "FreezVerb", .inputBus = inputBus, .outputBus = outputBus, .initialMix = 1.0}) {}

FreezVerbPedal::~FreezVerbPedal() = default;

std::string FreezVerbPedal::summary() const {
    return "Snapshot the moment and hold it forever \u2014 a spectral freeze wrapped in a blooming wash.";
}

std::vector<PedalKnob> FreezVerbPedal::effectKnobs() const {
    return {{"Verb", verb.node(), unitRange}, {"Tone", tone.node(), unitRange}, {"Rise", rise.node(), riseRange}};
}

std::vector<PedalButton> FreezVerbPedal::effectButtons() const {
    return {snapshotButton(*this, "Freeze", "Release", frozen.node(), &FreezVerbPedal::isFrozen,
                           &FreezVerbPedal::toggleFreeze)};
}

void FreezVerbPedal::willBuildGraph() {
    // One reset per build, however many sides it builds.
    ++_releaseGeneration;
    // effect() only appends, so without this the list would still hold the freezes of the build
    // before.
    _freezes.clear();
    _isFrozen = false;
    frozen.set(0.0);
}

brellin::ValidGeneratorInput FreezVerbPedal::effect(const brellin::ValidGeneratorInput& input) {
    using brellin::operator+;
    using brellin::operator*;
    using brellin::operator-;
    auto freeze = std::make_shared<brellin::SpectralFreeze>(fftSize);
    _freezes.push_back(freeze);
    auto held = std::make_shared<brellin::SpectralChain::Audio>(brellin::SpectralChain::Parameters{
        .input = input, .fftSize = fftSize, .hopSize = hopSize, .stages = {brellin::SpectralStage::mono(freeze)}});
    // The reverb runs fully wet because the dry signal is added separately below. Damping is the
    // inverse of Tone: 0.8 on the knob gives 0.2.
    const brellin::ValidGeneratorInput wash = reverb::halvedSum(std::make_shared<brellin::FreeVerb::Audio>(
        brellin::FreeVerb::Parameters{.source = held,
                                      .roomSize = verb.node(),
                                      .damping = 1.0 - tone.node(),
                                      .mix = verbMix,
                                      .spread = stereoSpread,
                                      .sampleRate = sampleRate()}));
    auto fade =
        std::make_shared<brellin::Lag::Control>(brellin::Lag::Parameters{.in = frozen.node(), .time = rise.node()});
    // With the fade at 0 the input passes alone; at 1 the wash is added on top and the input is
    // not turned down.
    return input + wash * fade;
}

// The flag, the counter and the list are plain members without a lock, which is why this must stay
// on the main thread.
void FreezVerbPedal::toggleFreeze() {
    assert(platform::isMainThread() && "pedals are used on the main thread only");
    // Counts both presses and releases. If a release is followed by a press and another release,
    // the first callback finds a newer number and does nothing, so it cannot cut the second fade
    // short.
    ++_releaseGeneration;
    if (!_isFrozen) {
        for (const auto& freeze : _freezes) freeze->requestFreeze();
        _isFrozen = true;
        frozen.set(1.0);
        return;
    }
    // The fade starts now; the freezes let go once it has had its time.
    _isFrozen = false;
    frozen.set(0.0);
    const std::uint64_t generation = _releaseGeneration;
    const double r = rise.value();
    // Rise 0.4 waits 0.4 s, while 0.02 is raised to 0.05 s. NaN needs its own case because
    // std::clamp would hand it straight back, and it has no valid conversion to an integer tick
    // count.
    const double seconds = std::isnan(r) ? shortestReleaseDelay : std::clamp(r, shortestReleaseDelay, riseRange.upper);
    const auto delay = std::chrono::duration_cast<platform::Nanoseconds>(std::chrono::duration<double>(seconds));
    // Held weakly, so a pending release does not keep a removed pedal alive.
    const std::weak_ptr<brellin::Synthesizer> weak = weak_from_this();
    platform::MainExecutor::current().postAfter(delay, [weak, generation] {
        const auto pedal = std::static_pointer_cast<FreezVerbPedal>(weak.lock());
        if (!pedal || pedal->_releaseGeneration != generation || pedal->_isFrozen) return;
        for (const auto& freeze : pedal->_freezes) freeze->unfreeze();
    });
}

// Unlike a footswitch release, this does not wait for Rise: the freezes let go in the same call
// that closes the fade.
void FreezVerbPedal::releaseNow() {
    ++_releaseGeneration;
    for (const auto& freeze : _freezes) freeze->unfreeze();
    _isFrozen = false;
    frozen.set(0.0);
}

}  // namespace fuzzmoor
