/*
 * Builds the blackface-style amps: starting values, panel entries and the hooks for input shelf,
 * second preamp stage and onboard effects. The Reverb model's knobs, switches and effects are
 * final, so its two smaller variants change initial values and power amp drive but share one
 * signal path. In that path the input shelf comes first, and the spring tank feeds the tremolo
 * after the tone stack. The Drive model has its own path with a spring but no tremolo, and its
 * channel choice is fixed when the graph is built.
 */
#include "BrellinFuzzmoor/Pedals/Amps/FullertonReverbAmpPedal.h"

#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"

using namespace brellin;

namespace fuzzmoor {

// ---- Fullerton Reverb and its variants -------------------------------------------------

FullertonReverbAmpPedal::FullertonReverbAmpPedal(int inputBus, int outputBus)
    : FullertonReverbAmpPedal(
          Parameters{.name = PedalType::fullertonReverb.rawValue(), .inputBus = inputBus, .outputBus = outputBus}) {
    // Runs for the Reverb model itself and not for its variants, which enter through the protected
    // constructor and set their own gain.
    gain.set(5.08);
}

std::string FullertonReverbAmpPedal::summaryText() const {
    return "American blackface clean — spring reverb, tremolo, and a Bright switch.";
}

std::vector<PedalKnob> FullertonReverbAmpPedal::signatureKnobs() const {
    return {
        {"Reverb", reverb.node(), reverbRange},
        {"Speed", speed.node(), speedRange},
        {"Intensity", intensity.node(), intensityRange},
    };
}

// These three switches work through their nodes on the running graph, so none of them requests a
// rebuild.
std::vector<PedalSwitch> FullertonReverbAmpPedal::effectSwitches() const {
    return {
        PedalSwitch({.label = "Bright", .node = bright.node(), .options = offOnOptions()}),
        PedalSwitch({.label = "Reverb FX", .node = reverbEnabled.node(), .options = offOnOptions()}),
        PedalSwitch({.label = "Vibrato", .node = vibratoEnabled.node(), .options = offOnOptions()}),
    };
}

ValidGeneratorInput FullertonReverbAmpPedal::inputShaping(const ValidGeneratorInput& input) {
    return switchedShelf(input,
                         {.toggle = bright.node(), .freqHz = brightFreqHz, .gainDb = brightMaxGainDb, .slope = brightSlope});
}

ValidGeneratorInput FullertonReverbAmpPedal::onboardEffects(const ValidGeneratorInput& input) {
    // Both switches act on amounts, not on the graph: the tank and the
    // tremolo stay built and a switch only takes their share to zero.
    const auto spring = ampSpringReverb(input, reverb.node() * reverbEnabled.node());
    // The tremolo takes the spring's output, so it swings the reverb tail together with the direct
    // sound; in the other order the tail would fill the dips. With Intensity at its initial 0 the
    // level stays steady even while the switch is on.
    return ampTremolo(spring, {.speedHz = speed.node(), .intensity = intensity.node(), .enabled = vibratoEnabled.node()});
}

FullertonDeluxeAmpPedal::FullertonDeluxeAmpPedal(int inputBus, int outputBus)
    : FullertonReverbAmpPedal(
          Parameters{.name = PedalType::fullertonDeluxe.rawValue(), .inputBus = inputBus, .outputBus = outputBus}) {
    // Gain rises step by step through the family, 5.08, 5.42, then 5.73 for the smallest combo,
    // alongside fixed power amp drives of 2.2 and 2.6 on the two variants.
    gain.set(5.42);
    cab.set(0.0);
    bass.set(0.45);
}

std::string FullertonDeluxeAmpPedal::summaryText() const {
    return "American combo — earlier-breakup blackface tone with reverb, tremolo, and Bright.";
}

FullertonPrincetonAmpPedal::FullertonPrincetonAmpPedal(int inputBus, int outputBus)
    : FullertonReverbAmpPedal(
          Parameters{.name = PedalType::fullertonPrinceton.rawValue(), .inputBus = inputBus, .outputBus = outputBus}) {
    gain.set(5.73);
    cab.set(2.0);
    bass.set(0.4);
    treble.set(0.55);
}

std::string FullertonPrincetonAmpPedal::summaryText() const {
    return "American 1×10 combo — small, dark, early-breakup blackface with reverb, tremolo, and Bright.";
}

// ---- Fullerton Drive -----------------------------------------------------------------------

FullertonDriveAmpPedal::FullertonDriveAmpPedal(int inputBus, int outputBus)
    : AmpVoicePedal({.name = PedalType::fullertonDrive.rawValue(), .inputBus = inputBus, .outputBus = outputBus}) {
    gain.set(5.08);
    cab.set(0.0);
}

std::string FullertonDriveAmpPedal::summaryText() const {
    return "American two-channel combo — blackface clean plus an overdrive channel, with reverb and Bright.";
}

std::vector<PedalKnob> FullertonDriveAmpPedal::signatureKnobs() const {
    return {
        {"Reverb", reverb.node(), reverbRange},
        {"Drive", drive.node(), driveRange},
    };
}

// Channel decides whether a second triode exists in the graph, so its entry must keep the rebuild
// flag; without it the switch would move while the old channel went on sounding. Bright acts
// through its node and needs none.
std::vector<PedalSwitch> FullertonDriveAmpPedal::effectSwitches() const {
    return {
        PedalSwitch({.label = "Bright", .node = bright.node(), .options = offOnOptions()}),
        PedalSwitch({.label = "Channel",
                     .node = channel.node(),
                     .options = {{"Clean", switchOffValue}, {"Drive", switchOnValue}},
                     .rebuildsOnChange = true}),
    };
}

ValidGeneratorInput FullertonDriveAmpPedal::inputShaping(const ValidGeneratorInput& input) {
    return switchedShelf(input,
                         {.toggle = bright.node(), .freqHz = brightFreqHz, .gainDb = brightMaxGainDb, .slope = brightSlope});
}

// The channel value is compared with 0.5 at build time, and the two options, 0 and 1, fall on
// either side of it. Drive is passed as a node, so on the drive channel it can be turned without a
// rebuild.
ValidGeneratorInput FullertonDriveAmpPedal::preampStage(const ValidGeneratorInput& input) {
    return secondPreampStage(
        input, {.channel = channel.node(), .drive = drive.node(), .bias = driveBias, .threshold = channelThreshold});
}

// There is no reverb switch on this model, so the Reverb knob at 0 is what takes the wet share
// away.
ValidGeneratorInput FullertonDriveAmpPedal::onboardEffects(const ValidGeneratorInput& input) {
    return ampSpringReverb(input, reverb.node());
}

}  // namespace fuzzmoor
