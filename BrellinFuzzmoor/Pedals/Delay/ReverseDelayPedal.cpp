/*
 * Hands the whole effect to one ReverseDelay generator, which records, reverses and feeds back by
 * itself, so this class only supplies the controls and limits.
 */
#include "BrellinFuzzmoor/Pedals/Delay/ReverseDelayPedal.h"

#include "BrellinFuzzmoor/Generators/ReverseDelay.h"
#include "BrellinFuzzmoor/Pedals/Delay/DelayGraph.h"

namespace fuzzmoor {

using namespace delay;

ReverseDelayPedal::ReverseDelayPedal(int inputBus, int outputBus)
    : Pedal({.name = "Reverse Delay", .inputBus = inputBus, .outputBus = outputBus, .initialMix = 0.5}) {}

std::string ReverseDelayPedal::summary() const {
    return "Plays your phrases back in reverse — the backwards-tape swell, with feedback trails.";
}

// Feedback here is a plain share rather than a decay time, so the loss per pass does not depend on
// Time: at 0.3, a second pass is down to 0.09.
std::vector<PedalKnob> ReverseDelayPedal::effectKnobs() const {
    return {{"Time", time.node(), timeRange}, {"Feedback", feedback.node(), feedbackRange}};
}

std::vector<TempoSyncableParam> ReverseDelayPedal::tempoSyncableParams() const {
    return {syncableTime("time", "Time", time.node(), timeRange)};
}

// The knob's top of 5 seconds matches maxDelay. At the shortest Time, 0.05 s, the two 4 ms fades
// take 8 ms of each segment.
brellin::ValidGeneratorInput ReverseDelayPedal::effect(const brellin::ValidGeneratorInput& input) {
    return std::make_shared<ReverseDelay>(ReverseDelay::Parameters{.input = input,
                                                                   .maxDelay = maxDelayTime,
                                                                   .delay = time.node(),
                                                                   .feedback = feedback.node(),
                                                                   .sampleRate = sampleRate(),
                                                                   .fadeTime = fadeTime});
}

}  // namespace fuzzmoor
