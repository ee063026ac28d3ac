/*
 * Wraps the engine's phaser as a mono effect with two live controls, rate and feedback, whose
 * nodes the knobs and the graph share. Sweep depth, centre frequency and stage count are constants
 * without a knob, settled when effect builds the generator.
 */
#include "BrellinFuzzmoor/Pedals/Modulation/PhaserPedal.h"

#include "BrellinFuzzmoor/Pedals/Modulation/ModulationGraph.h"
#include "BrellinSynth/Generators/Modulation/Phaser.h"

namespace fuzzmoor {

using namespace modulation;

PhaserPedal::PhaserPedal(int inputBus, int outputBus)
    : Pedal({.name = "Phaser", .inputBus = inputBus, .outputBus = outputBus, .initialMix = 0.5}) {}

std::string PhaserPedal::summary() const { return "Sweeping phase shifter for swirling, watery motion."; }

std::vector<PedalKnob> PhaserPedal::effectKnobs() const {
    return {{"Rate", rate.node(), rateRange}, {"Feedback", feedback.node(), feedbackRange}};
}

std::vector<TempoSyncableParam> PhaserPedal::tempoSyncableParams() const {
    return {syncableRate("rate", "Rate", rate.node(), rateRange)};
}

brellin::ValidGeneratorInput PhaserPedal::effect(const brellin::ValidGeneratorInput& input) {
    // An internal mix of 1 leaves the blend to the pedal, which starts at 0.5: dry and shifted
    // signal at equal levels cancel most deeply where they are half a cycle apart. feedbackRange
    // stops at 0.9, under 1, so the signal going round the chain dies away instead of building up.
    return std::make_shared<brellin::Phaser::Audio>(brellin::Phaser::Parameters{.input = input,
                                                                                .rate = rate.node(),
                                                                                .depth = phaserDepth,
                                                                                .centerFreq = phaserCenterFreq,
                                                                                .feedback = feedback.node(),
                                                                                .stages = phaserStages,
                                                                                .mix = phaserInternalMix,
                                                                                .sampleRate = sampleRate()});
}

}  // namespace fuzzmoor
