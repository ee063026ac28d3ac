/*
 * Builds the cabinet's audio graph and describes its controls. effect() reads the three selectors
 * once to synthesise one or two impulse responses, convolves the input with them, blends the
 * microphones when the second is in use, then runs a high shelf, a low shelf and a limiter in
 * series. The other four controls enter as nodes, so they move the running graph. The stop lists
 * and effect() share one convention: a selector's value is a voice index.
 */
#include "BrellinFuzzmoor/Pedals/Cabinet/CabinetPedal.h"

#include "BrellinFuzzmoor/Cabinet/CabinetIRFactory.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Generators/Delays/DelayLine.h"
#include "BrellinSynth/Generators/Dynamics/LookAheadLimiter.h"
#include "BrellinSynth/Generators/Filters/ConvolutionReverb.h"
#include "BrellinSynth/Generators/Filters/RBJBiquads.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "BrellinSynth/Generators/Math/LinLin.h"
#include "BrellinSynth/Generators/Routing/ChannelSelect.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace brellin;

namespace fuzzmoor {

namespace {

// One list per process, shared by every instance: the stops never change.
const std::vector<PedalSelectorKnob::Stop>& cabinetStops() {
    static const std::vector<PedalSelectorKnob::Stop> stops = [] {
        std::vector<PedalSelectorKnob::Stop> list;
        // The stop's value must stay the voice's own index, because effect() passes the selector's
        // value straight to CabinetVoice::voice.
        for (const CabinetVoice voice : CabinetVoice::allCases())
            list.push_back({std::string(voice.displayName()), static_cast<double>(voice.index())});
        return list;
    }();
    return stops;
}

const std::vector<PedalSelectorKnob::Stop>& microphoneStops() {
    static const std::vector<PedalSelectorKnob::Stop> stops = [] {
        std::vector<PedalSelectorKnob::Stop> list;
        for (const MicVoice voice : MicVoice::allCases())
            list.push_back({std::string(voice.displayName()), static_cast<double>(voice.index())});
        return list;
    }();
    return stops;
}

/// 0...1 of a live node onto lo...hi, per sample.
ValidGeneratorInput mapped(const std::shared_ptr<UIParamNode>& node, double lo, double hi) {
    // The output range may run downwards: Position maps onto 0 to -9 dB, so 0.5 gives -4.5 dB.
    return LinLin::Audio::make({.in = node, .inLo = 0.0, .inHi = 1.0, .outLo = lo, .outHi = hi});
}

}  // namespace

// Starts fully wet. At a lower mix the dry signal is heard about 7.3 ms ahead of the wet one at 48
// kHz, which colours the sum.
CabinetPedal::CabinetPedal(int inputBus, int outputBus)
    : Pedal({.name = PedalType::cabinet.rawValue(), .inputBus = inputBus, .outputBus = outputBus, .initialMix = 1.0}) {}

std::string CabinetPedal::summary() const {
    return "Speaker-cabinet impulse-response convolution with selectable built-in voicings.";
}

std::vector<PedalSelectorKnob> CabinetPedal::effectSelectors() const {
    return {
        PedalSelectorKnob({.label = "Cab", .node = _cabinet.node(), .stops = cabinetStops(), .rebuildsOnChange = true}),
        PedalSelectorKnob({.label = "Mic", .node = _mic.node(), .stops = microphoneStops(), .rebuildsOnChange = true}),
        PedalSelectorKnob({.label = "Mic B", .node = _micB.node(), .stops = microphoneStops(), .rebuildsOnChange = true}),
    };
}

std::vector<PedalKnob> CabinetPedal::advancedKnobs() const {
    return {
        {"Position", _position.node(), {0.0, 1.0}},
        {"Proximity", _proximity.node(), {0.0, 1.0}},
        {"Mic Blend", _micBlend.node(), {0.0, 1.0}},
        {"Mic Offset", _micOffset.node(), {0.0, 1.0}},
    };
}

ValidGeneratorInput CabinetPedal::effect(const ValidGeneratorInput& input) {
    const double fs = sampleRate();
    const CabinetVoice cabinet = CabinetVoice::voice(_cabinet.value());
    const MicVoice micA = MicVoice::voice(_mic.value());
    const MicVoice micB = MicVoice::voice(_micB.value());

    const auto response = [&](MicVoice mic) {
        return CabinetIRFactory::makeIR(cabinet, mic, fs, CabinetIRFactory::defaultFrames);
    };
    const auto convolution = [&](std::shared_ptr<BrellinBuffer> ir) {
        return std::make_shared<ConvolutionReverb::Audio>(ConvolutionReverb::Parameters{
            .in = input,
            .ir = std::move(ir),
            .partitionSize = partitionSize,
            .mix = convolutionMix,
        });
    };

    const auto miked = [&]() -> ValidGeneratorInput {
        // With Mic B off, neither the blend nor the offset node is wired in, so those two knobs
        // change nothing until a microphone is chosen and the graph rebuilt.
        if (micB == MicVoice::off) return convolution(response(micA));
        // Both microphones hear the same input: one convolution with a
        // response per channel transforms each partition of it once.
        const auto a = response(micA), b = response(micB);
        auto both = std::make_shared<BrellinBuffer>(a->count(), 2);
        both->setSampleRate(fs);
        // Microphone A goes to the left channel and B to the right. The loop runs to a's length
        // and indexes b with it, so both responses must come from the same frame count.
        for (std::int64_t f = 0; f < a->count(); ++f) {
            both->setValue((*a)(f, 0), f, 0);
            both->setValue((*b)(f, 0), f, 1);
        }
        const auto stereo = convolution(both);
        // Only B is delayed, so it can trail A but never lead it. Offset 0.5 gives 0.75 ms, 36
        // samples at 48 kHz; linear interpolation covers the positions between whole samples.
        auto delayedB = std::make_shared<DelayLine>(DelayLine::Parameters{
            .input = stereo->right(),
            .delay = mapped(_micOffset.node(), 0.0, maxMicOffsetSeconds),
            .maxDelay = maxMicOffsetSeconds,
            .sampleRate = fs,
            .interpolation = DelayInterpolation::linear,
        });
        const auto& blend = _micBlend.node();
        // The two weights add up to 1: blend 0 is A alone, 1 is B alone, and 0.5 takes half of
        // each.
        return stereo->left() * (1.0 - blend) + delayedB * blend;
    }();

    auto positioned = std::make_shared<RBJHighShelf::Audio>(RBJHighShelf::Parameters{
        .input = miked,
        .freq = positionShelfFreqHz,
        .gain = mapped(_position.node(), 0.0, -positionMaxCutDb),
        .slope = placementShelfSlope,
    });
    // Proximity 0 leaves this shelf flat, and 1 lifts the lows by 6 dB.
    auto close = std::make_shared<RBJLowShelf::Audio>(RBJLowShelf::Parameters{
        .input = positioned,
        .freq = proximityShelfFreqHz,
        .gain = mapped(_proximity.node(), 0.0, proximityMaxBoostDb),
        .slope = placementShelfSlope,
    });
    // Last in the chain, so that it also catches peaks raised by the low shelf's boost.
    return std::make_shared<LookAheadLimiter>(LookAheadLimiter::Parameters{
        .in = close,
        .maxAmp = outputCeiling,
        .releaseTime = limiterReleaseSeconds,
        .lookAhead = limiterLookAheadSeconds,
        .sampleRate = fs,
    });
}

void registerCabinetPedals(PedalTable& table) {
    table.add(PedalType::cabinet, PedalKind::of<CabinetPedal>());
}

}  // namespace fuzzmoor
