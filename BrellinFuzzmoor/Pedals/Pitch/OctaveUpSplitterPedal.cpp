/*
 * Returns a stereo pair whose left is the untouched input and whose right passes through a
 * rectifier, a DC blocker, a saturator and a tone filter, in that order.
 */
#include "BrellinFuzzmoor/Pedals/Pitch/OctaveUpSplitterPedal.h"

#include "BrellinSynth/Generators/Filters/RBJBiquads.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "BrellinSynth/Generators/Math/UnaryMath.h"

namespace fuzzmoor {

OctaveUpSplitterPedal::OctaveUpSplitterPedal(int inputBus, int outputBus)
    : Pedal({.name = "Octave Splitter", .inputBus = inputBus, .outputBus = outputBus, .initialMix = 1.0}) {}

std::string OctaveUpSplitterPedal::summary() const {
    return "Splits a clean octave-up voice alongside your dry signal in stereo.";
}

std::vector<PedalKnob> OctaveUpSplitterPedal::effectKnobs() const {
    return {{"Drive", drive.node(), driveRange}, {"Tone", tone.node(), toneRange}};
}

StereoSignal OctaveUpSplitterPedal::wideEffect(const brellin::ValidGeneratorInput& input) {
    using brellin::operator*;
    // Folding the negative half-cycles upward halves the period of a sine, so 110 Hz comes out at
    // 220 Hz.
    const auto rectified = std::make_shared<brellin::Abs::Audio>(input, rectifyGain);
    // The rectified signal is never negative, so its offset must go before the tanh, which would
    // otherwise saturate mostly on one side.
    const auto blocked = std::make_shared<brellin::RBJHighPass::Audio>(
        brellin::RBJHighPass::Parameters{.input = rectified, .freq = dcBlockFreq, .q = dcBlockQ});
    // Drive acts before the tanh and the trim after it, so the shaped signal stays within 0.6
    // either way however high Drive is.
    const auto shaped = std::make_shared<brellin::Tanh::Audio>(blocked * drive.node(), outputTrim);
    brellin::ValidGeneratorInput right =
        std::make_shared<brellin::RBJLowPass::Audio>(brellin::RBJLowPass::Parameters{.input = shaped, .freq = tone.node(), .q = toneQ});
    return {input, std::move(right)};
}

}  // namespace fuzzmoor
