/*
 * Runs the input through the engine's chorus and folds its two outputs into one, so the wet signal
 * is mono and comes from effect rather than wideEffect. Rate and depth reach the chorus as nodes
 * shared with the knobs; the other settings are fixed when the graph is built.
 */
#include "BrellinFuzzmoor/Pedals/Modulation/ModulationPedal.h"

#include "BrellinFuzzmoor/Pedals/Modulation/ModulationGraph.h"
#include "BrellinSynth/Generators/Modulation/Chorus.h"
#include "BrellinSynth/Generators/Routing/SumChannels.h"

namespace fuzzmoor {

using namespace modulation;

ModulationPedal::ModulationPedal(int inputBus, int outputBus)
    : Pedal({.name = "Modulation", .inputBus = inputBus, .outputBus = outputBus, .initialMix = 0.5}) {}

std::string ModulationPedal::summary() const { return "Classic mono chorus for subtle thickening and shimmer."; }

std::vector<PedalKnob> ModulationPedal::effectKnobs() const {
    return {{"Rate", rate.node(), rateRange}, {"Depth", depth.node(), depthRange}};
}

std::vector<TempoSyncableParam> ModulationPedal::tempoSyncableParams() const {
    return {syncableRate("rate", "Rate", rate.node(), rateRange)};
}

brellin::ValidGeneratorInput ModulationPedal::effect(const brellin::ValidGeneratorInput& input) {
    // The default depth of 0.002 swings the delay by 0.002 x 25 = 0.05 ms. The top of the range
    // reaches 25.25 ms, well inside the 100 ms line.
    auto chorus = std::make_shared<brellin::Chorus::Audio>(brellin::Chorus::Parameters{.input = input,
                                                                                       .delayTime = chorusDelayTime,
                                                                                       .depth = depth.node(),
                                                                                       .rate = rate.node(),
                                                                                       .mix = chorusWetMix,
                                                                                       .sampleRate = sampleRate(),
                                                                                       .maxDelayTime = chorusMaxDelayTime});
    // Two taps at full level could add up to twice the peak of one; the gain brings the sum back,
    // 0.5 x (1 + 1) = 1.
    return std::make_shared<brellin::SumChannels::Audio>(chorus, stereoSumGain);
}

}  // namespace fuzzmoor
