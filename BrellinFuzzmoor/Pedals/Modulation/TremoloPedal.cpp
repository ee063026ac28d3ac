/*
 * Multiplies the input by a sine-swept gain whose peak stays at 1 whatever the depth, so more
 * depth only makes the troughs quieter. Rate and depth enter the graph as nodes and stay
 * adjustable while it runs; the rate can also follow the tempo.
 */
#include "BrellinFuzzmoor/Pedals/Modulation/TremoloPedal.h"

#include "BrellinFuzzmoor/Pedals/Modulation/ModulationGraph.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"

namespace fuzzmoor {

using namespace modulation;

TremoloPedal::TremoloPedal(int inputBus, int outputBus)
    : Pedal({.name = "Tremolo", .inputBus = inputBus, .outputBus = outputBus, .initialMix = 1.0}) {}

std::string TremoloPedal::summary() const { return "Rhythmic volume modulation, from a gentle throb to choppy stutter."; }

std::vector<PedalKnob> TremoloPedal::effectKnobs() const {
    return {{"Rate", rate.node(), rateRange}, {"Depth", depth.node(), depthRange}};
}

std::vector<TempoSyncableParam> TremoloPedal::tempoSyncableParams() const {
    return {syncableRate("rate", "Rate", rate.node(), rateRange)};
}

brellin::ValidGeneratorInput TremoloPedal::effect(const brellin::ValidGeneratorInput& input) {
    using brellin::operator*;
    using brellin::operator-;
    // Half the depth is the sine's amplitude and one minus that its centre. At depth 0.7 the swing
    // is 0.35 around 0.65, so the gain runs from 0.3 to 1.0.
    const auto swing = depth.node() * lfoDepthScale;
    return input * sineLfo({.freq = rate.node(), .mul = swing, .add = 1.0 - swing});
}

}  // namespace fuzzmoor
