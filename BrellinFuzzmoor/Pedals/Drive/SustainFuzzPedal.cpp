/*
 * Clips the signal twice in series, cuts a band in the middle, low-passes it and trims the level.
 * Both filters come after the clipping, since a later clip would add harmonics back into the
 * scooped band.
 */
#include "BrellinFuzzmoor/Pedals/Drive/SustainFuzzPedal.h"

#include "BrellinFuzzmoor/Generators/OversampledSaturator.h"
#include "BrellinSynth/Generators/Filters/RBJBiquads.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"

#include <memory>

namespace fuzzmoor {

SustainFuzzPedal::SustainFuzzPedal(int inputBus, int outputBus)
    : Pedal({.name = "Sustain Fuzz", .inputBus = inputBus, .outputBus = outputBus, .initialMix = 1.0}) {}

std::string SustainFuzzPedal::summary() const {
    return "Sustaining, mid-scooped fuzz for smooth, violin-like leads and thick walls of sound.";
}

std::vector<PedalKnob> SustainFuzzPedal::effectKnobs() const {
    return {{"Sustain", sustain.node(), sustainRange},
            {"Tone", tone.node(), toneRange},
            {"Scoop", scoop.node(), scoopRange}};
}

brellin::ValidGeneratorInput SustainFuzzPedal::effect(const brellin::ValidGeneratorInput& input) {
    using brellin::operator*;
    using brellin::operator-;
    // Both stages read the one Sustain node, so the knob moves them together.
    auto first = std::make_shared<OversampledSaturator>(OversampledSaturator::Parameters{
        .input = input,
        .drive = sustain.node(),
        .curve = SaturationCurve::softClipNormalized(),
        .oversample = oversampleFactor,
    });
    // The second stage clips what the first has already flattened, so turning Sustain up raises
    // the drive twice over.
    auto second = std::make_shared<OversampledSaturator>(OversampledSaturator::Parameters{
        .input = first,
        .drive = sustain.node(),
        .curve = SaturationCurve::softClipNormalized(),
        .oversample = oversampleFactor,
    });
    // The knob shows a positive depth and the filter needs a cut, hence the sign change: 8 becomes
    // -8 dB at 750 Hz, and 0 leaves the band flat. The subtraction is a graph node, so it follows
    // the knob.
    auto scooped = std::make_shared<brellin::RBJPeakingEQ::Audio>(brellin::RBJPeakingEQ::Parameters{
        .input = second, .freq = scoopFreq, .gain = 0.0 - scoop.node(), .q = scoopQ});
    auto toned = std::make_shared<brellin::RBJLowPass::Audio>(
        brellin::RBJLowPass::Parameters{.input = scooped, .freq = tone.node(), .q = toneQ});
    return toned * outputTrim;
}

}  // namespace fuzzmoor
