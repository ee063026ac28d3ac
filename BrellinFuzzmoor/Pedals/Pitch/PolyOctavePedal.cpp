#include "BrellinFuzzmoor/Pedals/Pitch/PolyOctavePedal.h"

#include "BrellinFuzzmoor/Pedals/Pitch/PitchGraph.h"
#include "BrellinSynth/Generators/Dynamics/AmplitudeFollower.h"
#include "BrellinSynth/Generators/Filters/RBJBiquads.h"
#include "BrellinSynth/Generators/Math/Clip.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "BrellinSynth/Generators/Math/UnaryMath.h"

namespace fuzzmoor {

using namespace pitch;

PolyOctavePedal::PolyOctavePedal(int inputBus, int outputBus)
    : Pedal({.name = "Poly Octave", .inputBus = inputBus, .outputBus = outputBus, .initialMix = 1.0}) {}

std::string PolyOctavePedal::summary() const {
    return "Stacks fixed octave voices under your note — organ-like, with a volume swell.";
}

std::vector<PedalKnob> PolyOctavePedal::effectKnobs() const {
    return {{"-2 Oct", subTwo.node(), levelRange}, {"-1 Oct", subOne.node(), levelRange},
            {"+1 Oct", upOne.node(), levelRange},  {"+2 Oct", upTwo.node(), levelRange},
            {"Dry", dry.node(), levelRange},       {"Attack", attack.node(), attackRange},
            {"Tone", tone.node(), toneRange}};
}

brellin::ValidGeneratorInput PolyOctavePedal::effect(const brellin::ValidGeneratorInput& input) {
    using brellin::operator*;
    using brellin::operator+;
    auto voice = [&](double ratio, std::uint64_t seed) {
        return shifter({.input = input,
                        .ratio = ratio,
                        .windowSize = voiceWindowSize,
                        .timeDispersion = voiceTimeDispersion,
                        .seed = seed});
    };
    const auto octaves = voice(subTwoRatio, subTwoSeed) * subTwo.node() + voice(subOneRatio, subOneSeed) * subOne.node() +
                         voice(upOneRatio, upOneSeed) * upOne.node() + voice(upTwoRatio, upTwoSeed) * upTwo.node();

    const auto fast = std::make_shared<brellin::AmplitudeFollower::Audio>(
        brellin::AmplitudeFollower::Parameters{.in = input, .attack = swellFastAttack, .release = swellRelease});
    const auto slow = std::make_shared<brellin::AmplitudeFollower::Audio>(brellin::AmplitudeFollower::Parameters{
        .in = input, .attack = attack.node() * (swellMaxAttack - swellFastAttack) + swellFastAttack, .release = swellRelease});
    const auto gain = std::make_shared<brellin::Clip::Audio>(brellin::Clip::Parameters{
        .in = slow * std::make_shared<brellin::Reciprocal::Audio>(fast + swellDenomFloor),
        .lo = swellGainFloor,
        .hi = swellGainCeil});
    const auto toned = std::make_shared<brellin::RBJLowPass::Audio>(
        brellin::RBJLowPass::Parameters{.input = octaves * gain, .freq = tone.node(), .q = toneQ});
    return input * dry.node() + toned;
}

}  // namespace fuzzmoor
