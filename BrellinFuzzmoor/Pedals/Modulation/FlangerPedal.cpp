/*
 * Wraps the engine's flanger as a mono effect: effect builds one generator wired to the rate,
 * depth and feedback nodes that the knobs also hold, so one node carries a setting from the
 * control to the graph. The centre delay, the mix and the line length are constants fixed when the
 * generator is built.
 */
#include "BrellinFuzzmoor/Pedals/Modulation/FlangerPedal.h"

#include "BrellinFuzzmoor/Pedals/Modulation/ModulationGraph.h"
#include "BrellinSynth/Generators/Modulation/Flanger.h"

namespace fuzzmoor {

using namespace modulation;

FlangerPedal::FlangerPedal(int inputBus, int outputBus)
    : Pedal({.name = "Flanger", .inputBus = inputBus, .outputBus = outputBus, .initialMix = 0.5}) {}

std::string FlangerPedal::summary() const {
    return "Sweeping comb-filter jet flanger, with feedback for that metallic whoosh.";
}

std::vector<PedalKnob> FlangerPedal::effectKnobs() const {
    return {{"Rate", rate.node(), rateRange},
            {"Depth", depth.node(), depthRange},
            {"Feedback", feedback.node(), feedbackRange}};
}

std::vector<TempoSyncableParam> FlangerPedal::tempoSyncableParams() const {
    return {syncableRate("rate", "Rate", rate.node(), rateRange)};
}

brellin::ValidGeneratorInput FlangerPedal::effect(const brellin::ValidGeneratorInput& input) {
    // The flanger's own mix is wholly wet because the pedal has a mix of its own, starting at 0.5;
    // dry signal let through here as well would be counted twice and weaken the comb. Depth 0.6 is
    // 0.6 x 5 = 3 ms, and even depth 1 reaches only 5 + 5 = 10 ms of the 50 ms line.
    return std::make_shared<brellin::Flanger::Audio>(brellin::Flanger::Parameters{.input = input,
                                                                                  .delayTime = centerDelayTime,
                                                                                  .depth = depth.node(),
                                                                                  .rate = rate.node(),
                                                                                  .feedback = feedback.node(),
                                                                                  .mix = fullyWetMix,
                                                                                  .sampleRate = sampleRate(),
                                                                                  .maxDelayTime = maxDelayTime});
}

}  // namespace fuzzmoor
