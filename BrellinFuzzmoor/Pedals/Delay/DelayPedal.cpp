/*
 * Feeds the input through one echo line and returns only the delayed signal. The knobs, the tempo
 * sync and the graph share the same parameter nodes, so they all act on one value.
 */
#include "BrellinFuzzmoor/Pedals/Delay/DelayPedal.h"

#include "BrellinFuzzmoor/Pedals/Delay/DelayGraph.h"

namespace fuzzmoor {

using namespace delay;

DelayPedal::DelayPedal(int inputBus, int outputBus)
    : Pedal({.name = "Delay", .inputBus = inputBus, .outputBus = outputBus, .initialMix = 0.35}) {}

std::string DelayPedal::summary() const {
    return "Echo delay with adjustable time and decay, from slapback to long repeats.";
}

std::vector<PedalKnob> DelayPedal::effectKnobs() const {
    return {{"Time", time.node(), timeRange}, {"Decay Time", feedback.node(), feedbackRange}};
}

std::vector<TempoSyncableParam> DelayPedal::tempoSyncableParams() const {
    return {syncableTime("time", "Time", time.node(), timeRange)};
}

brellin::ValidGeneratorInput DelayPedal::effect(const brellin::ValidGeneratorInput& input) {
    return echoLine({.input = input,
                     .delay = time.node(),
                     .decayTime = feedback.node(),
                     .targetAmp = targetAmp,
                     .maxDelay = maxDelayTime,
                     .sampleRate = sampleRate()});
}

}  // namespace fuzzmoor
