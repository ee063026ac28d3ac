/*
 * Cuts the live input into overlapping grains, evens out their loudness and sends the cloud into a
 * reverb. Density and Grain each act twice, once on the grains themselves and once on the gain
 * that makes up for their overlap. Pitch likewise sets both the grains' rate and the scale of its
 * random spread.
 */
#include "BrellinFuzzmoor/Pedals/Granular/GranularReverbPedal.h"

#include "BrellinFuzzmoor/Pedals/Pitch/PitchGraph.h"
#include "BrellinFuzzmoor/Pedals/Reverb/ReverbGraph.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Generators/Grains/InputGrain.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "BrellinSynth/Generators/Math/Max.h"
#include "BrellinSynth/Generators/Math/UnaryMath.h"

namespace fuzzmoor {

GranularReverbPedal::GranularReverbPedal(int inputBus, int outputBus)
    : Pedal({.name = "Granular Reverb", .inputBus = inputBus, .outputBus = outputBus, .initialMix = 0.4}) {}

std::string GranularReverbPedal::summary() const {
    return "A cloud of pitch-scattered grains blooming into reverb — a diffuse, incoherent wash.";
}

std::vector<PedalKnob> GranularReverbPedal::effectKnobs() const {
    return {{"Decay", decay.node(), decayRange},     {"Density", density.node(), densityRange},
            {"Grain", grain.node(), grainRange},     {"Pitch", pitch.node(), pitchRange},
            {"Scatter", scatter.node(), scatterRange}, {"Damp", damp.node(), normalizedRange}};
}

brellin::ValidGeneratorInput GranularReverbPedal::effect(const brellin::ValidGeneratorInput& input) {
    using brellin::operator*;
    const brellin::ValidGeneratorInput ratio = pitch::semitoneRatio(pitch.node());
    // Grains per second times seconds per grain gives the number sounding at once: 25 * 0.12 = 3
    // by default. At the lowest settings 5 * 0.02 is 0.1, and without the floor of 1 the gain
    // below would rise to about 1.58 instead of stopping at 0.5.
    const auto overlap = std::make_shared<brellin::Max::Audio>(
        brellin::Max::Parameters{.a = density.node() * grain.node(), .b = minOverlap});
    // Three overlapping grains give 0.5 / sqrt(3), about 0.29.
    const auto gain = std::make_shared<brellin::Reciprocal::Audio>(std::make_shared<brellin::Sqrt::Audio>(overlap)) * cloudGain;
    const auto cloud = std::make_shared<brellin::InputGrain>(brellin::InputGrain::Parameters{
        .input = input,
        .position = cloudPosition,
        .positionSpread = cloudPositionSpread,
        .duration = grain.node(),
        .amp = 1.0,
        .pan = 0.0,
        .pitchRatio = ratio,
        .pitchDispersion = ratio * scatter.node(),
        .density = brellin::ValidGeneratorInput(density.node()),
        .window = nullptr,
        .captureLength = captureLength,
        .interpolation = brellin::TableInterpolation::linear,
        .seed = cloudSeed,
        .mul = gain,
        .add = 0.0});
    return reverb::room(reverb::halvedSum(cloud), roomSizeMeters, decay.node(), damp.node(),
                        {.early = reverbEarlyLevel, .tail = reverbTailLevel, .dry = reverbDryLevel}, sampleRate());
}

}  // namespace fuzzmoor
