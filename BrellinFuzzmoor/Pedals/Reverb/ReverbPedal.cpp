/*
 * Runs the input through FreeVerb and folds the two channels into one signal, with room size and
 * damping as live knobs.
 */
#include "BrellinFuzzmoor/Pedals/Reverb/ReverbPedal.h"

#include "BrellinSynth/Generators/Reverb/FreeVerb.h"

namespace fuzzmoor {

using namespace reverb;

ReverbPedal::ReverbPedal(int inputBus, int outputBus)
    : Pedal({.name = "Reverb", .inputBus = inputBus, .outputBus = outputBus, .initialMix = 0.3}) {}

std::string ReverbPedal::summary() const {
    return "Reverb adding space and ambience, from small rooms to vast halls.";
}

std::vector<PedalKnob> ReverbPedal::effectKnobs() const {
    return {{"Room", roomSize.node(), normalizedRange}, {"Damp", damping.node(), normalizedRange}};
}

brellin::ValidGeneratorInput ReverbPedal::effect(const brellin::ValidGeneratorInput& input) {
    // The mix is fully wet, so the dry share is set only by the pedal's own mix. The spread makes
    // the two sides differ, and the fold averages them.
    return halvedSum(std::make_shared<brellin::FreeVerb::Audio>(brellin::FreeVerb::Parameters{
        .source = input,
        .roomSize = roomSize.node(),
        .damping = damping.node(),
        .mix = freeVerbWetMix,
        .spread = stereoSpread,
        .sampleRate = sampleRate()}));
}

}  // namespace fuzzmoor
