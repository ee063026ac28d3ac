/*
 * Soft-clips the input at twice the engine rate and low-passes the result, with the Drive and Tone
 * nodes wired straight into the two stages.
 */
#include "BrellinFuzzmoor/Pedals/Drive/OverdrivePedal.h"

#include "BrellinFuzzmoor/Generators/OversampledSaturator.h"
#include "BrellinSynth/Generators/Filters/RBJBiquads.h"

#include <memory>

namespace fuzzmoor {

OverdrivePedal::OverdrivePedal(int inputBus, int outputBus)
    : Pedal({.name = "Overdrive", .inputBus = inputBus, .outputBus = outputBus, .initialMix = 1.0}) {}

std::string OverdrivePedal::summary() const {
    return "Warm soft-clip overdrive with a tone control, from gentle grit to singing sustain.";
}

std::vector<PedalKnob> OverdrivePedal::effectKnobs() const {
    return {{"Drive", drive.node(), driveRange}, {"Tone", tone.node(), toneRange}};
}

// The low-pass follows the clip because clipping creates new harmonics, which a filter ahead of it
// could not remove. Oversampling gives those harmonics room above the audio band before they fold
// back as aliasing.
brellin::ValidGeneratorInput OverdrivePedal::effect(const brellin::ValidGeneratorInput& input) {
    auto saturated = std::make_shared<OversampledSaturator>(OversampledSaturator::Parameters{
        .input = input,
        .drive = drive.node(),
        .curve = SaturationCurve::softClipNormalized(),
        .oversample = 2,
    });
    return std::make_shared<brellin::RBJLowPass::Audio>(
        brellin::RBJLowPass::Parameters{.input = saturated, .freq = tone.node(), .q = toneQ});
}

}  // namespace fuzzmoor
