/*
 * Produces vibrato by reading the input through a delay whose length a sine LFO moves. The rate
 * and depth nodes feed the LFO, the LFO feeds the delay, and the initial mix of 1 leaves out the
 * unswept input.
 */
#include "BrellinFuzzmoor/Pedals/Modulation/VibratoPedal.h"

#include "BrellinFuzzmoor/Pedals/Modulation/ModulationGraph.h"

namespace fuzzmoor {

using namespace modulation;

VibratoPedal::VibratoPedal(int inputBus, int outputBus)
    : Pedal({.name = "Vibrato", .inputBus = inputBus, .outputBus = outputBus, .initialMix = 1.0}) {}

std::string VibratoPedal::summary() const { return "Periodic pitch wobble — a sine-swept delay heard fully wet."; }

std::vector<PedalKnob> VibratoPedal::effectKnobs() const {
    return {{"Rate", rate.node(), rateRange}, {"Depth", depth.node(), depthRange}};
}

std::vector<TempoSyncableParam> VibratoPedal::tempoSyncableParams() const {
    return {syncableRate("rate", "Rate", rate.node(), rateRange)};
}

brellin::ValidGeneratorInput VibratoPedal::effect(const brellin::ValidGeneratorInput& input) {
    // The default depth of 0.002 sweeps 4 to 8 ms. The largest, 0.006, sweeps 0 to 12 ms, within
    // the 20 ms maximum; raising the depth range or base delay must keep both ends inside.
    const auto sweep = sineLfo({.freq = rate.node(), .phase = 0.0, .mul = depth.node(), .add = baseDelayTime});
    return sweptDelay(input, sweep, maxDelayTime, sampleRate());
}

}  // namespace fuzzmoor
