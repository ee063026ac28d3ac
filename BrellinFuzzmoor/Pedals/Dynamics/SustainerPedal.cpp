#include "BrellinFuzzmoor/Pedals/Dynamics/SustainerPedal.h"

#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinSynth/Generators/Dynamics/Compressor.h"
#include "BrellinSynth/Generators/Filters/RBJBiquads.h"
#include "BrellinSynth/Generators/Math/LinLin.h"

#include <memory>

namespace fuzzmoor {

SustainerPedal::SustainerPedal(int inputBus, int outputBus)
    : Pedal({.name = PedalType::sustainer.rawValue(), .inputBus = inputBus, .outputBus = outputBus, .initialMix = 1.0}) {}

std::string SustainerPedal::summary() const {
    return "Compressor tuned for long, even sustain — one knob to make notes bloom and hold.";
}

std::vector<PedalKnob> SustainerPedal::effectKnobs() const {
    return {{"Sustain", sustain.node(), sustainRange}, {"Tone", tone.node(), toneRange}};
}

std::vector<PedalSwitch> SustainerPedal::effectSwitches() const { return {safety().control(safetyLimiter.node())}; }

SafetyLimiter SustainerPedal::safety() const {
    return {.ceiling = safetyCeiling, .lookAheadTime = safetyLookAheadTime, .releaseTime = safetyReleaseTime,
            .offValue = safetyOffValue, .onValue = safetyOnValue};
}

brellin::ValidGeneratorInput SustainerPedal::mapped(double atMin, double atMax) const {
    return std::make_shared<brellin::LinLin::Audio>(brellin::LinLin::Parameters{
        .in = sustain.node(), .inLo = sustainMin, .inHi = sustainMax, .outLo = atMin, .outHi = atMax});
}

brellin::ValidGeneratorInput SustainerPedal::effect(const brellin::ValidGeneratorInput& input) {
    auto compressed = std::make_shared<brellin::Compressor::Audio>(brellin::Compressor::Parameters{
        .in = input,
        .threshold = mapped(thresholdAtMin, thresholdAtMax),
        .ratio = mapped(ratioAtMin, ratioAtMax),
        .attack = attackTime,
        .release = releaseTime,
        .kneeWidth = kneeWidth,
        .makeupGain = mapped(makeupAtMin, makeupAtMax),
    });
    // The tone filter comes before the safety limiter, not after it: a
    // low-pass rings over the edges of a limited square by some 4 %, which
    // would carry the output past the ceiling and past full scale. Under the
    // ceiling the two orders sound the same, the limited one 240 samples late.
    auto toned = std::make_shared<brellin::RBJLowPass::Audio>(
        brellin::RBJLowPass::Parameters{.input = compressed, .freq = tone.node(), .q = toneQ});
    return safety().apply(toned, safetyLimiter.node(), sampleRate());
}

}  // namespace fuzzmoor
