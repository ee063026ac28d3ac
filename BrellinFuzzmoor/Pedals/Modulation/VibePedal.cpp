/*
 * Chains all-pass filters whose frequencies one LFO moves together, then blends the result with
 * the input as the mode asks. Speed, intensity and mode are wired in as nodes, so a mode change is
 * only a change of two gains and needs no rebuild.
 */
#include "BrellinFuzzmoor/Pedals/Modulation/VibePedal.h"

#include "BrellinFuzzmoor/Pedals/Modulation/ModulationGraph.h"
#include "BrellinSynth/Generators/Filters/RBJBiquads.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"

namespace fuzzmoor {

using namespace modulation;

VibePedal::VibePedal(int inputBus, int outputBus)
    : Pedal({.name = "Vibe", .inputBus = inputBus, .outputBus = outputBus, .initialMix = 1.0}) {}

std::string VibePedal::summary() const {
    return "Throbbing photocell vibe — swirling chorus and warbling pitch-vibrato motion.";
}

std::vector<PedalKnob> VibePedal::effectKnobs() const {
    return {{"Speed", speed.node(), speedRange}, {"Intensity", intensity.node(), intensityRange}};
}

std::vector<PedalSwitch> VibePedal::effectSwitches() const {
    return {PedalSwitch({.label = "Mode",
                         .node = mode.node(),
                         .options = {{"Chorus", modeChorusValue}, {"Vibrato", modeVibratoValue}}})};
}

std::vector<TempoSyncableParam> VibePedal::tempoSyncableParams() const {
    return {syncableRate("speed", "Speed", speed.node(), speedRange)};
}

brellin::ValidGeneratorInput VibePedal::effect(const brellin::ValidGeneratorInput& input) {
    using brellin::operator*;
    using brellin::operator+;
    using brellin::operator-;
    // The sine, scaled by intensity, is built once and shared by the stages, which keeps them
    // moving in step.
    const auto sweep = sineLfo({.freq = speed.node()}) * intensity.node();
    brellin::ValidGeneratorInput shifted = input;
    // Each pass wraps the previous stage, putting the filters in series. At intensity 0.5 the 300
    // Hz stage sweeps 150 to 450 Hz; the range's top of 0.7 keeps the lowest frequency above zero,
    // at 90 Hz.
    for (const double f : stageCenterFreqs)
        shifted = std::make_shared<brellin::RBJAllPass::Audio>(
            brellin::RBJAllPass::Parameters{.input = shifted, .freq = sweep * f + f, .q = vibeQ});
    // The two gains add up to 1 at any mode value: 0.5 and 0.5 at mode 0, 0.75 and 0.25 halfway, 1
    // and 0 at mode 1.
    const auto wetGain = mode.node() * chorusWetGain + chorusWetGain;
    const auto dryGain = (1.0 - mode.node()) * chorusWetGain;
    return shifted * wetGain + input * dryGain;
}

}  // namespace fuzzmoor
