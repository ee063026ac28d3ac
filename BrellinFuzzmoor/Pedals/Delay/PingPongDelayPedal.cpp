/*
 * Mixes both inputs to mono, runs the mix through one echo line for the left output, and delays
 * that output again for the right. A single Time node drives both delays, which keeps the sides
 * one step apart when the knob moves.
 */
#include "BrellinFuzzmoor/Pedals/Delay/PingPongDelayPedal.h"

#include "BrellinFuzzmoor/Pedals/Delay/DelayGraph.h"
#include "BrellinFuzzmoor/Pedals/Modulation/ModulationGraph.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"

namespace fuzzmoor {

using namespace delay;

PingPongDelayPedal::PingPongDelayPedal(int inputBus, int outputBus)
    : Pedal({.name = "Ping-Pong", .inputBus = inputBus, .outputBus = outputBus, .initialMix = 0.4}) {}

std::string PingPongDelayPedal::summary() const {
    return "Stereo ping-pong delay bouncing echoes between left and right.";
}

std::vector<PedalKnob> PingPongDelayPedal::effectKnobs() const {
    return {{"Time", time.node(), timeRange}, {"Decay Time", feedback.node(), feedbackRange}};
}

std::vector<TempoSyncableParam> PingPongDelayPedal::tempoSyncableParams() const {
    return {syncableTime("time", "Time", time.node(), timeRange)};
}

StereoSignal PingPongDelayPedal::stereoEffect(const brellin::ValidGeneratorInput& left,
                                              const brellin::ValidGeneratorInput& right) {
    // Equal inputs x give (x + x) * 0.5 = x, while a signal on one side only enters the line at
    // half level.
    const brellin::ValidGeneratorInput sum = (left + right) * feedGain;
    const brellin::ValidGeneratorInput leftOut = echoLine({.input = sum,
                                                           .delay = time.node(),
                                                           .decayTime = feedback.node(),
                                                           .targetAmp = targetAmp,
                                                           .maxDelay = maxDelayTime,
                                                           .sampleRate = sampleRate()});
    // With Time at 0.3 s, a click sounds on the left at 0.3, 0.6 and 0.9 s, and on the right from
    // 0.6 s, together with the left's second repeat.
    return {.left = leftOut, .right = modulation::sweptDelay(leftOut, time.node(), maxDelayTime, sampleRate())};
}

}  // namespace fuzzmoor
