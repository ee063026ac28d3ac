/*
 * Runs the input through a high-pass, an oversampled saturator, a low-pass and a clipper. The
 * filters sit on either side of the saturator because the first decides what gets distorted and
 * the second tames the harmonics that result.
 */
#include "BrellinFuzzmoor/Pedals/Drive/DistortionPedal.h"

#include "BrellinFuzzmoor/Generators/OversampledSaturator.h"
#include "BrellinSynth/Generators/Filters/RBJBiquads.h"
#include "BrellinSynth/Generators/Math/Clip.h"

#include <memory>

namespace fuzzmoor {

DistortionPedal::DistortionPedal(int inputBus, int outputBus)
    : Pedal({.name = "Distortion", .inputBus = inputBus, .outputBus = outputBus, .initialMix = 1.0}) {}

std::string DistortionPedal::summary() const { return "Mid-gain saturated distortion sitting between overdrive and fuzz."; }

std::vector<PedalKnob> DistortionPedal::effectKnobs() const {
    return {{"Drive", drive.node(), driveRange}, {"Tone", tone.node(), toneRange}};
}

brellin::ValidGeneratorInput DistortionPedal::effect(const brellin::ValidGeneratorInput& input) {
    // This has to come before the saturator: a constant offset would push the curve off centre and
    // clip one half of the wave sooner.
    auto highPassed = std::make_shared<brellin::RBJHighPass::Audio>(
        brellin::RBJHighPass::Parameters{.input = input, .freq = dcBlockFreq, .q = filterQ});
    // The curve takes the same limits as the final clip, so changing clipLow or clipHigh moves
    // both stages.
    auto saturated = std::make_shared<OversampledSaturator>(OversampledSaturator::Parameters{
        .input = highPassed,
        .drive = drive.node(),
        .curve = SaturationCurve::tanhPostGainHardClip(clipLow, clipHigh),
        .oversample = 4,
    });
    auto toned = std::make_shared<brellin::RBJLowPass::Audio>(
        brellin::RBJLowPass::Parameters{.input = saturated, .freq = tone.node(), .q = filterQ});
    // The low-pass (and the down-sampler's ringing before it) can overshoot
    // the clipper's ceiling; the wet signal promises -1 ... 1.
    return brellin::Clip::Audio::make({.in = toned, .lo = clipLow, .hi = clipHigh});
}

}  // namespace fuzzmoor
