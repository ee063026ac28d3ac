/*
 * Plays the input backwards in segments and sends the result into the shared room reverb. The
 * reversal comes first, so the room's tail runs forwards over sound that is already reversed. Time
 * drives the reversing delay; Decay, Size and Damp drive the room.
 */
#include "BrellinFuzzmoor/Pedals/Reverb/ReverseReverbPedal.h"

#include "BrellinFuzzmoor/Generators/ReverseDelay.h"
#include "BrellinFuzzmoor/Pedals/Delay/DelayGraph.h"

namespace fuzzmoor {

using namespace reverb;

ReverseReverbPedal::ReverseReverbPedal(int inputBus, int outputBus)
    : Pedal({.name = "Reverse Reverb", .inputBus = inputBus, .outputBus = outputBus, .initialMix = 0.4}) {}

std::string ReverseReverbPedal::summary() const {
    return "Backwards-swelling reverb — notes bloom in reverse, wrapped in a diffuse wash.";
}

std::vector<PedalKnob> ReverseReverbPedal::effectKnobs() const {
    return {{"Time", time.node(), timeRange},
            {"Decay", decay.node(), roomDecayRange},
            {"Size", size.node(), roomSizeRange},
            {"Damp", damp.node(), normalizedRange}};
}

std::vector<TempoSyncableParam> ReverseReverbPedal::tempoSyncableParams() const {
    // Uses the same node and range as the Time knob, so both act on one parameter within the same
    // limits.
    return {delay::syncableTime("time", "Time", time.node(), timeRange)};
}

brellin::ValidGeneratorInput ReverseReverbPedal::effect(const brellin::ValidGeneratorInput& input) {
    // maxReverseTime has to cover the top of timeRange; both are 2 s, so raise them together. In
    // the room call, "dry" means this reversed signal, not the pedal's input.
    auto reversed = std::make_shared<ReverseDelay>(ReverseDelay::Parameters{.input = input,
                                                                            .maxDelay = maxReverseTime,
                                                                            .delay = time.node(),
                                                                            .feedback = reverseFeedback,
                                                                            .sampleRate = sampleRate(),
                                                                            .fadeTime = reverseFadeTime});
    // The reversed swell itself is heard through the room's dry path.
    return room(reversed, size.node(), decay.node(), damp.node(),
                {.early = reverbEarlyLevel, .tail = reverbTailLevel, .dry = reverseSwellLevel}, sampleRate());
}

}  // namespace fuzzmoor
