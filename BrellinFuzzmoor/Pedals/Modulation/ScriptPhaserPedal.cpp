/*
 * Turns one input into a phased signal by wiring a single Phaser generator to the pedal's
 * parameters. The speed node drives the sweep directly, while the voicing switch reaches the
 * phaser only as a feedback amount smoothed by a Lag. The control lists hand out the same nodes
 * that effect() wires in, so turning a control changes the running graph without a rebuild.
 */
#include "BrellinFuzzmoor/Pedals/Modulation/ScriptPhaserPedal.h"

#include "BrellinFuzzmoor/Pedals/Modulation/ModulationGraph.h"
#include "BrellinSynth/Generators/Filters/Lag.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "BrellinSynth/Generators/Modulation/Phaser.h"

namespace fuzzmoor {

using namespace modulation;

// The pedal starts with the shared stage's mix at 0.5, so the input and the phased signal are
// heard together from the first build.
ScriptPhaserPedal::ScriptPhaserPedal(int inputBus, int outputBus)
    : Pedal({.name = "Script Phaser", .inputBus = inputBus, .outputBus = outputBus, .initialMix = 0.5}) {}

std::string ScriptPhaserPedal::summary() const {
    return "The one-knob four-stage phaser — liquid whoosh, script or block voicing.";
}

std::vector<PedalKnob> ScriptPhaserPedal::effectKnobs() const { return {{"Speed", speed.node(), speedRange}}; }

std::vector<PedalSwitch> ScriptPhaserPedal::effectSwitches() const {
    return {PedalSwitch({.label = "Voicing",
                         .node = voicing.node(),
                         .options = {{"Script", voicingScriptValue}, {"Block", voicingBlockValue}}})};
}

// The node here is the one behind the Speed knob, and the base matches it by identity to tell
// whether that knob follows the tempo.
std::vector<TempoSyncableParam> ScriptPhaserPedal::tempoSyncableParams() const {
    return {syncableRate("speed", "Speed", speed.node(), speedRange)};
}

brellin::ValidGeneratorInput ScriptPhaserPedal::effect(const brellin::ValidGeneratorInput& input) {
    using brellin::operator*;
    using brellin::operator+;
    // A linear map from switch to feedback: voicing 0 gives 0.2, voicing 1 gives 0.25 + 0.2 =
    // 0.45, and a value of 0.5 would give 0.325.
    const auto target = voicing.node() * (blockFeedbackValue - scriptFeedbackValue) + scriptFeedbackValue;
    const auto feedback =
        std::make_shared<brellin::Lag::Audio>(brellin::Lag::Parameters{.in = target, .time = voicingSmoothTime});
    // The sample rate is read once, as a number, so it must be set before the build; a later
    // change needs a new build to be heard.
    return std::make_shared<brellin::Phaser::Audio>(brellin::Phaser::Parameters{.input = input,
                                                                                .rate = speed.node(),
                                                                                .depth = phaserDepth,
                                                                                .centerFreq = phaserCenterFreq,
                                                                                .feedback = feedback,
                                                                                .stages = phaserStages,
                                                                                .mix = phaserInternalMix,
                                                                                .sampleRate = sampleRate()});
}

}  // namespace fuzzmoor
