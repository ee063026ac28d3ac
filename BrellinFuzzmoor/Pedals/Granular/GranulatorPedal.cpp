/*
 * Describes the pedal's knobs and hands their nodes, with the input, the sample rate and the grain
 * limit, to granular::stereoWash, which builds the sound.
 */
#include "BrellinFuzzmoor/Pedals/Granular/GranulatorPedal.h"

#include "BrellinFuzzmoor/Pedals/Granular/GranularGraph.h"

namespace fuzzmoor {

GranulatorPedal::GranulatorPedal(int inputBus, int outputBus)
    : Pedal({.name = "Granulator", .inputBus = inputBus, .outputBus = outputBus, .initialMix = 0.5}) {}

std::string GranulatorPedal::summary() const {
    return "Scatters overlapping grains of your sound across the stereo field — a lush, smeared wash.";
}

std::vector<PedalKnob> GranulatorPedal::effectKnobs() const {
    return {{"Grain", grain.node(), grainRange},
            {"Overlap", overlap.node(), overlapRange},
            {"Spread", spread.node(), spreadRange}};
}

StereoSignal GranulatorPedal::wideEffect(const brellin::ValidGeneratorInput& input) {
    // maxGrainSize is 0.5 s, the top of grainRange, so the longest grain the knob can ask for
    // still fits; whoever widens that range must raise the limit with it.
    return granular::stereoWash({.input = input,
                                 .maxGrainSize = maxGrainSize,
                                 .grainSize = grain.node(),
                                 .overlap = overlap.node(),
                                 .spread = spread.node(),
                                 .sampleRate = sampleRate()});
}

}  // namespace fuzzmoor
