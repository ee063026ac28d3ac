/*
 * Saturates the input, scales the result down and low-passes it. The Fuzz and Tone nodes go into
 * the graph itself, so turning a knob needs no rebuild.
 */
#include "BrellinFuzzmoor/Pedals/Drive/FuzzPedal.h"

#include "BrellinFuzzmoor/Generators/OversampledSaturator.h"
#include "BrellinSynth/Generators/Filters/RBJBiquads.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"

#include <memory>

namespace fuzzmoor {

FuzzPedal::FuzzPedal(int inputBus, int outputBus)
    : Pedal({.name = "Fuzz", .inputBus = inputBus, .outputBus = outputBus, .initialMix = 1.0}) {}

std::string FuzzPedal::summary() const { return "Thick, saturated fuzz for aggressive, sustaining distortion."; }

std::vector<PedalKnob> FuzzPedal::effectKnobs() const {
    return {{"Fuzz", fuzz.node(), fuzzRange}, {"Tone", tone.node(), toneRange}};
}

// Since tanh stays within -1 and 1, the trim holds the curve's level to about 0.6, roughly 4.4 dB
// below full scale, however far Fuzz is turned up.
brellin::ValidGeneratorInput FuzzPedal::effect(const brellin::ValidGeneratorInput& input) {
    using brellin::operator*;
    auto saturated = std::make_shared<OversampledSaturator>(OversampledSaturator::Parameters{
        .input = input,
        .drive = fuzz.node(),
        .curve = SaturationCurve::tanhPreGain(),
        .oversample = 2,
    });
    return std::make_shared<brellin::RBJLowPass::Audio>(
        brellin::RBJLowPass::Parameters{.input = saturated * outputTrim, .freq = tone.node(), .q = toneQ});
}

}  // namespace fuzzmoor
