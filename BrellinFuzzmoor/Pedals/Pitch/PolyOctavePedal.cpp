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
    // The slow follower follows the fast one's envelope, not the input: a peak
    // follower whose attack is slower than its release settles well below the
    // peak of a steady tone (a third of it at 1.5 s against 0.15 s), which
    // would hold the octaves some 9 dB down for as long as a note lasts. The
    // fast envelope barely ripples, so the slow one catches up with it to
    // within a few percent; at Attack 0 it responds at once and is the fast
    // envelope itself. Its own attack adds to the fast one's 5 ms: 5 ms to
    // 1.5 s in all.
    const auto slow = std::make_shared<brellin::AmplitudeFollower::Audio>(brellin::AmplitudeFollower::Parameters{
        .in = fast, .attack = attack.node() * (swellMaxAttack - swellFastAttack), .release = swellRelease});
    const auto gain = std::make_shared<brellin::Clip::Audio>(brellin::Clip::Parameters{
        .in = slow * std::make_shared<brellin::Reciprocal::Audio>(fast + swellDenomFloor),
        .lo = swellGainFloor,
        .hi = swellGainCeil});
    const auto toned = std::make_shared<brellin::RBJLowPass::Audio>(
        brellin::RBJLowPass::Parameters{.input = octaves * gain, .freq = tone.node(), .q = toneQ});
    return input * dry.node() + toned;
}

}  // namespace fuzzmoor
