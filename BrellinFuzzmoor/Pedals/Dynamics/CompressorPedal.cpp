/*
 * Applies an input gain, compresses the signal and passes it through a switchable safety limiter.
 * Threshold and Ratio act on the signal after that gain, so raising Input also deepens the
 * compression.
 */
#include "BrellinFuzzmoor/Pedals/Dynamics/CompressorPedal.h"

#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinSynth/Generators/Dynamics/Compressor.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "BrellinSynth/Generators/Math/UnaryMath.h"

#include <memory>

namespace fuzzmoor {

CompressorPedal::CompressorPedal(int inputBus, int outputBus)
    : Pedal({.name = PedalType::compressor.rawValue(), .inputBus = inputBus, .outputBus = outputBus, .initialMix = 1.0}) {}

std::string CompressorPedal::summary() const {
    return "Feed-forward compressor that evens out dynamics, with a pre-gain input stage.";
}

std::vector<PedalKnob> CompressorPedal::effectKnobs() const {
    return {{"Input", inputGain.node(), inputGainRange},
            {"Threshold", threshold.node(), thresholdRange},
            {"Ratio", ratio.node(), ratioRange}};
}

std::vector<PedalSwitch> CompressorPedal::effectSwitches() const { return {safety().control(safetyLimiter.node())}; }

// The switch and the graph both get their limiter settings from here, so the on and off values the
// switch sends match those apply() is given.
SafetyLimiter CompressorPedal::safety() const {
    return {.ceiling = safetyCeiling, .lookAheadTime = safetyLookAheadTime, .releaseTime = safetyReleaseTime,
            .offValue = safetyOffValue, .onValue = safetyOnValue};
}

brellin::ValidGeneratorInput CompressorPedal::effect(const brellin::ValidGeneratorInput& input) {
    using brellin::operator*;
    // exp(dB * k) equals 10^(dB / 20) when k is ln(10) / 20, about 0.1151; 6 dB then gives a gain
    // near 2.
    auto gainLin = std::make_shared<brellin::Exp::Audio>(inputGain.node() * dbToLinExpScale);
    auto compressed = std::make_shared<brellin::Compressor::Audio>(brellin::Compressor::Parameters{
        .in = input * gainLin,
        .threshold = threshold.node(),
        .ratio = ratio.node(),
        .attack = attackTime,
        .release = releaseTime,
        .kneeWidth = kneeWidth,
        .makeupGain = makeupGainDB,
    });
    // Coming last, the limiter also covers the make-up gain.
    return safety().apply(compressed, safetyLimiter.node(), sampleRate());
}

}  // namespace fuzzmoor
