/*
 * Builds a stereo wet signal from one input: wideEffect makes a separate LFO and delay line for
 * each side, both reading the same rate and depth nodes. The knobs and tempo sync hand out those
 * same nodes, so a change reaches both sides together.
 */
#include "BrellinFuzzmoor/Pedals/Modulation/ChorusPedal.h"

#include "BrellinFuzzmoor/Pedals/Modulation/ModulationGraph.h"

namespace fuzzmoor {

using namespace modulation;

ChorusPedal::ChorusPedal(int inputBus, int outputBus)
    : Pedal({.name = "Chorus", .inputBus = inputBus, .outputBus = outputBus, .initialMix = 0.5}) {}

std::string ChorusPedal::summary() const {
    return "Lush stereo chorus: two detuned voices panned wide for shimmer and depth.";
}

std::vector<PedalKnob> ChorusPedal::effectKnobs() const {
    return {{"Rate", rate.node(), rateRange}, {"Depth", depth.node(), depthRange}};
}

std::vector<TempoSyncableParam> ChorusPedal::tempoSyncableParams() const {
    return {syncableRate("rate", "Rate", rate.node(), rateRange)};
}

StereoSignal ChorusPedal::wideEffect(const brellin::ValidGeneratorInput& input) {
    auto side = [&](double phase) {
        // At full depth the delay runs from 12 - 8 = 4 ms to 12 + 8 = 20 ms, above zero and inside
        // the 30 ms line; a wider depthRange must keep both ends there.
        const auto sweep = sineLfo({.freq = rate.node(), .phase = phase, .mul = depth.node(), .add = baseDelayTime});
        return sweptDelay(input, sweep, maxDelayTime, sampleRate());
    };
    brellin::ValidGeneratorInput left = side(leftPhase);
    brellin::ValidGeneratorInput right = side(rightPhase);
    return {std::move(left), std::move(right)};
}

}  // namespace fuzzmoor
