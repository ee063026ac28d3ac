/*
 * Builds an echo line followed by a low-pass, in that order, so Tone shapes what is heard and
 * leaves the decay of the repeats alone. The parameter called feedback holds a decay time in
 * seconds, not a gain.
 */
#include "BrellinFuzzmoor/Pedals/Delay/FeedbackDelayPedal.h"

#include "BrellinFuzzmoor/Pedals/Delay/DelayGraph.h"

namespace fuzzmoor {

using namespace delay;

FeedbackDelayPedal::FeedbackDelayPedal(int inputBus, int outputBus)
    : Pedal({.name = "Feedback Delay", .inputBus = inputBus, .outputBus = outputBus, .initialMix = 0.35}) {}

std::string FeedbackDelayPedal::summary() const {
    return "Feedback delay with a tone-shaped repeat for dub-style echoes.";
}

std::vector<PedalKnob> FeedbackDelayPedal::effectKnobs() const {
    return {{"Time", time.node(), timeRange},
            {"Decay Time", feedback.node(), feedbackRange},
            {"Tone", tone.node(), toneRange}};
}

std::vector<TempoSyncableParam> FeedbackDelayPedal::tempoSyncableParams() const {
    return {syncableTime("time", "Time", time.node(), timeRange)};
}

brellin::ValidGeneratorInput FeedbackDelayPedal::effect(const brellin::ValidGeneratorInput& input) {
    // The signal is interpolated again on every trip round the line, so the treble loss of linear
    // interpolation would build up; cubic keeps more of it.
    const auto echoes = echoLine({.input = input,
                                  .delay = time.node(),
                                  .decayTime = feedback.node(),
                                  .targetAmp = targetAmp,
                                  .maxDelay = maxDelayTime,
                                  .sampleRate = sampleRate(),
                                  .interpolation = brellin::DelayInterpolation::cubic});
    // With Q at 0.707 the response has no bump at the cut-off.
    return toneLowPass(echoes, tone.node(), toneQ);
}

}  // namespace fuzzmoor
