/*
 * Supplies the hooks, control lists and starting values of the British amps. The combo base puts a
 * switched Bright shelf on the raw input and a Presence shelf after the power amp; its models add
 * to that through the preamp, onboard-effect and power-amp drive hooks, or only change starting
 * values. The last model builds on the general amp base instead and wires its own Presence and
 * Master. Control lists and hooks share parameter nodes, so a control added to a list has no
 * effect on sound until a hook reads the same node.
 */
#include "BrellinFuzzmoor/Pedals/Amps/BritishComboAmpPedal.h"

#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinSynth/Generators/Filters/TriodeStage.h"

using namespace brellin;

namespace fuzzmoor {

// A model with more knobs returns a whole new list instead of appending to this one, so a change
// here does not reach those models.
std::vector<PedalKnob> BritishComboAmpPedal::signatureKnobs() const {
    return {{"Presence", presence.node(), signatureRange}};
}

// No rebuild is asked for: the shelf stays in the graph and the switch only moves its gain.
std::vector<PedalSwitch> BritishComboAmpPedal::effectSwitches() const {
    return {PedalSwitch({.label = "Bright", .node = bright.node(), .options = offOnOptions()})};
}

// Runs before the first triode, so the added treble also drives the preamp harder. Off leaves the
// shelf flat.
ValidGeneratorInput BritishComboAmpPedal::inputShaping(const ValidGeneratorInput& input) {
    return switchedShelf(input, {.toggle = bright.node(),
                                 .freqHz = brightFreqHz,
                                 .gainDb = brightMaxGainDb,
                                 .slope = brightSlope});
}

// Comes after the power-amp pair, so Presence changes tone without changing how hard those triodes
// are driven. The knob's 0 is a flat shelf.
ValidGeneratorInput BritishComboAmpPedal::shapeVoice(const ValidGeneratorInput& input) {
    return knobShelf(input, {.kind = KnobShelf::Kind::high,
                             .knob = presence.node(),
                             .freqHz = presenceFreqHz,
                             .gainDb = {0.0, presenceMaxGainDb},
                             .slope = presenceSlope});
}

// ---- British Bluesbreaker ------------------------------------------------------

BritishBluesbreakerAmpPedal::BritishBluesbreakerAmpPedal(int inputBus, int outputBus)
    : BritishComboAmpPedal(
          {.name = PedalType::britishBluesbreaker.rawValue(), .inputBus = inputBus, .outputBus = outputBus}) {
    // The Gain dial is exponential: 30 to the power (6.27 - 1) / 10 is a drive of about 6.
    gain.set(6.27);
    // Selects the cabinet voice at index 1 in place of the base's initial 0. Cab is read while
    // building, so the value has to be in place before then.
    cab.set(1.0);
}

std::string BritishBluesbreakerAmpPedal::summaryText() const {
    return "British 2×12 combo — bluesbreaker crunch with tremolo, Presence, and a Bright switch.";
}

std::vector<PedalKnob> BritishBluesbreakerAmpPedal::signatureKnobs() const {
    return {{"Presence", presence.node(), signatureRange},
            {"Speed", speed.node(), speedRange},
            {"Intensity", intensity.node(), intensityRange}};
}

std::vector<PedalSwitch> BritishBluesbreakerAmpPedal::effectSwitches() const {
    // Starts from the family's list so that Bright stays first, then appends to that local copy.
    std::vector<PedalSwitch> switches = BritishComboAmpPedal::effectSwitches();
    switches.push_back(PedalSwitch({.label = "Tremolo", .node = tremoloEnabled.node(), .options = offOnOptions()}));
    return switches;
}

// Sits between the tone stack and the power amp, so the swing varies the level going into the
// power-amp triodes as well as the loudness. With Intensity 0.6 the gain moves between 0.4 and 1;
// switched off it holds at 1, so the switch can act live.
ValidGeneratorInput BritishBluesbreakerAmpPedal::onboardEffects(const ValidGeneratorInput& input) {
    return ampTremolo(input,
                      {.speedHz = speed.node(), .intensity = intensity.node(), .enabled = tremoloEnabled.node()});
}

// ---- British Dual ----------------------------------------------------------------

BritishDualAmpPedal::BritishDualAmpPedal(int inputBus, int outputBus)
    : BritishComboAmpPedal({.name = PedalType::britishDual.rawValue(), .inputBus = inputBus, .outputBus = outputBus}) {
    // A drive of about 5 for the first triode; the second one follows the separate Drive dial.
    gain.set(5.73);
    cab.set(1.0);
}

std::string BritishDualAmpPedal::summaryText() const {
    return "British dual-channel master-volume — Clean/Lead switching, reverb, Presence, and Bright.";
}

std::vector<PedalKnob> BritishDualAmpPedal::signatureKnobs() const {
    // Drive goes to the second triode and is heard only on Lead, while Master sets the power-amp
    // drive on both channels.
    return {{"Presence", presence.node(), signatureRange},
            {"Master", master.node(), signatureRange},
            {"Drive", drive.node(), driveRange},
            {"Reverb", reverb.node(), reverbRange}};
}

std::vector<PedalSwitch> BritishDualAmpPedal::effectSwitches() const {
    std::vector<PedalSwitch> switches = BritishComboAmpPedal::effectSwitches();
    // Rebuilds, unlike Bright, because preampStage reads this node once while building to decide
    // whether the second triode exists.
    switches.push_back(PedalSwitch({.label = "Channel",
                                    .node = channel.node(),
                                    .options = {{"Clean", switchOffValue}, {"Lead", switchOnValue}},
                                    .rebuildsOnChange = true}));
    return switches;
}

// Below the threshold the result is the base triode alone; at or above it a second triode follows,
// biased 0.15. The Drive node stays live inside that stage.
ValidGeneratorInput BritishDualAmpPedal::preampStage(const ValidGeneratorInput& input) {
    return secondPreampStage(input,
                             {.channel = channel.node(), .drive = drive.node(), .bias = leadBias, .threshold = channelThreshold});
}

// The tank feeds the power amp, so its wet signal is distorted and goes through the cabinet along
// with the dry one. Reverb is the live wet share.
ValidGeneratorInput BritishDualAmpPedal::onboardEffects(const ValidGeneratorInput& input) {
    // Always in the chain, so Reverb 0 is a dry tank rather than a rebuild.
    return ampSpringReverb(input, reverb.node());
}

// Takes the place of the base's fixed 1.5, so Master sets how hard both power-amp halves are
// driven, not a plain output volume.
ValidGeneratorInput BritishDualAmpPedal::powerAmpDriveInput() {
    return masterVolume(master.node(), {masterMinDrive, masterMaxDrive});
}

// ---- British JTM -----------------------------------------------------------------

BritishJTMAmpPedal::BritishJTMAmpPedal(int inputBus, int outputBus)
    : BritishComboAmpPedal({.name = PedalType::britishJTM.rawValue(), .inputBus = inputBus, .outputBus = outputBus}) {
    gain.set(5.73);
    cab.set(1.0);
    // Slightly darker than the shared initial Treble of 0.6.
    treble.set(0.5);
}

std::string BritishJTMAmpPedal::summaryText() const {
    return "British non-master combo — warm, lower-gain JTM crunch with Presence and Bright.";
}

// ---- British Master --------------------------------------------------------------

BritishMasterAmpPedal::BritishMasterAmpPedal(int inputBus, int outputBus)
    : BritishComboAmpPedal(
          {.name = PedalType::britishMaster.rawValue(), .inputBus = inputBus, .outputBus = outputBus}) {
    gain.set(5.73);
    cab.set(1.0);
}

std::string BritishMasterAmpPedal::summaryText() const {
    return "British master-volume lead — cascaded 800-series gain with Presence, Master, and Bright.";
}

// No Drive knob is offered, since Gain feeds both triodes of this model's preamp.
std::vector<PedalKnob> BritishMasterAmpPedal::signatureKnobs() const {
    return {{"Presence", presence.node(), signatureRange}, {"Master", master.node(), signatureRange}};
}

ValidGeneratorInput BritishMasterAmpPedal::preampStage(const ValidGeneratorInput& input) {
    // No channel switch: the cascade is always there, both stages on Gain.
    return std::make_shared<TriodeStage>(TriodeStage::Parameters{
        .input = AmpVoicePedal::preampStage(input),
        .drive = taperedDrive(gain.node()),
        .bias = leadBias,
        .oversample = secondStageOversample,
    });
}

// Acts after the whole cascade, so Master changes the power-amp drive and leaves the preamp's
// distortion as Gain set it.
ValidGeneratorInput BritishMasterAmpPedal::powerAmpDriveInput() {
    return masterVolume(master.node(), {masterMinDrive, masterMaxDrive});
}

// ---- British Plexi ---------------------------------------------------------------

BritishPlexiAmpPedal::BritishPlexiAmpPedal(int inputBus, int outputBus)
    : BritishComboAmpPedal({.name = PedalType::britishPlexi.rawValue(), .inputBus = inputBus, .outputBus = outputBus}) {
    // Tapers to a drive of about 7.
    gain.set(6.72);
    cab.set(1.0);
}

std::string BritishPlexiAmpPedal::summaryText() const {
    return "British non-master stack — plexi roar with Presence and a Bright switch.";
}

// ---- Command ---------------------------------------------------------------------

CommandAmpPedal::CommandAmpPedal(int inputBus, int outputBus)
    : BritishComboAmpPedal({.name = PedalType::command.rawValue(), .inputBus = inputBus, .outputBus = outputBus}) {
    // A drive of about 4, the lowest starting Gain of these British models, which keeps the preamp
    // cleaner.
    gain.set(5.08);
    cab.set(1.0);
    treble.set(0.55);
}

std::string CommandAmpPedal::summaryText() const {
    return "British hi-fi clean — loud, tight, high-headroom, with Presence and a Bright switch.";
}

// ---- British -----------------------------------------------------------------------

BritishAmpPedal::BritishAmpPedal(int inputBus, int outputBus)
    : AmpVoicePedal({.name = PedalType::british.rawValue(), .inputBus = inputBus, .outputBus = outputBus}) {
    // A drive of about 10, the highest starting Gain here. The preamp gets it all from one triode,
    // with no cascade added in this class.
    gain.set(7.77);
    cab.set(1.0);
}

std::string BritishAmpPedal::summaryText() const {
    return "British crunch — forward mids and bite, with Presence and a Master volume.";
}

std::vector<PedalKnob> BritishAmpPedal::signatureKnobs() const {
    return {{"Presence", presence.node(), signatureRange}, {"Master", master.node(), signatureRange}};
}

// Repeats the combo family's Presence wiring because this class does not derive from it; a change
// to one does not carry over to the other.
ValidGeneratorInput BritishAmpPedal::shapeVoice(const ValidGeneratorInput& input) {
    return knobShelf(input, {.kind = KnobShelf::Kind::high,
                             .knob = presence.node(),
                             .freqHz = presenceFreqHz,
                             .gainDb = {0.0, presenceMaxGainDb},
                             .slope = shelfSlope});
}

// Overrides the base's constant drive with a linear map from Master, whose ends are this class's
// own limits.
ValidGeneratorInput BritishAmpPedal::powerAmpDriveInput() {
    return masterVolume(master.node(), {masterMinDrive, masterMaxDrive});
}

}  // namespace fuzzmoor
