/*
 * Supplies the graph hooks, control lists and starting values of the Clean/Lead amps. The control
 * lists and the audio hooks share the same parameter nodes, so turning a knob acts on the running
 * graph; Channel is the exception, since its value picks the number of preamp triodes while
 * building. The family base cascades the preamp, puts Master on the power-amp drive and shelves
 * the result. A model then sets its dials in its constructor and extends one hook, calling the
 * family's version first where it has one to keep.
 */
#include "BrellinFuzzmoor/Pedals/Amps/BoutiqueAmpPedal.h"

#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinSynth/Generators/Filters/RBJBiquads.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "BrellinSynth/Generators/Math/LinLin.h"

using namespace brellin;

namespace fuzzmoor {

namespace {

// Frequency and Q are fixed when the filter is built, but the gain is a generator input and can
// follow a knob or switch live. Each call makes a separate filter with its own state, so bands can
// be chained.
ValidGeneratorInput peaking(const ValidGeneratorInput& input, double freqHz, const ValidGeneratorInput& gainDb,
                            double q) {
    return std::make_shared<RBJPeakingEQ::Audio>(
        RBJPeakingEQ::Parameters{.input = input, .freq = freqHz, .gain = gainDb, .q = q});
}

}  // namespace

// ---- The family base -----------------------------------------------------------

std::vector<PedalKnob> BoutiqueAmpPedal::signatureKnobs() const {
    // Drive alone uses the 1...11 dial range, because the second stage tapers it exponentially as
    // Gain is tapered; the other three are 0...1 shares that get mapped linearly.
    return {{"Presence", presence.node(), signatureRange},
            {"Depth", depth.node(), signatureRange},
            {"Master", master.node(), signatureRange},
            {"Drive", drive.node(), driveRange}};
}

// Must rebuild on change: preampStage compares the node with the threshold only while building, so
// a live flip alone would leave the old number of triodes running.
PedalSwitch BoutiqueAmpPedal::channelSwitch() const {
    return PedalSwitch({.label = "Channel",
                        .node = channel.node(),
                        .options = {{"Clean", switchOffValue}, {"Lead", switchOnValue}},
                        .rebuildsOnChange = true});
}

std::vector<PedalSwitch> BoutiqueAmpPedal::effectSwitches() const { return {channelSwitch()}; }

// Clean reads 0, below the 0.5 threshold, and gets the base triode alone; Lead reads 1 and adds
// the second triode, biased 0.15 and driven by the Drive dial.
ValidGeneratorInput BoutiqueAmpPedal::preampStage(const ValidGeneratorInput& input) {
    return secondPreampStage(input,
                             {.channel = channel.node(), .drive = drive.node(), .bias = leadBias, .threshold = channelThreshold});
}

// Replaces the base's constant drive of 1.5. Master 0 gives 0.5 rather than zero, and the initial
// 0.5 gives 0.5 + 0.5 x 4.5 = 2.75.
ValidGeneratorInput BoutiqueAmpPedal::powerAmpDriveInput() {
    return masterVolume(master.node(), {masterMinDrive, masterMaxDrive});
}

// The two shelves run in series, so their gains add in dB where they overlap. At the initial knobs
// Presence lifts the highs by 0.4 x 8 = 3.2 dB and Depth the lows by 0.3 x 6 = 1.8 dB; at 0 a
// shelf is flat.
ValidGeneratorInput BoutiqueAmpPedal::shapeVoice(const ValidGeneratorInput& input) {
    const ValidGeneratorInput presenceShelf = knobShelf(input, {.kind = KnobShelf::Kind::high,
                                                                .knob = presence.node(),
                                                                .freqHz = presenceFreqHz,
                                                                .gainDb = {0.0, presenceMaxGainDb},
                                                                .slope = presenceSlope});
    return knobShelf(presenceShelf, {.kind = KnobShelf::Kind::low,
                                     .knob = depth.node(),
                                     .freqHz = depthFreqHz,
                                     .gainDb = {0.0, depthMaxGainDb},
                                     .slope = depthSlope});
}

// ---- Boutique Lead ----------------------------------------------------------------

BoutiqueLeadAmpPedal::BoutiqueLeadAmpPedal(int inputBus, int outputBus)
    : BoutiqueAmpPedal({.name = PedalType::boutiqueLead.rawValue(), .inputBus = inputBus, .outputBus = outputBus}) {
    // These are inherited parameters, already built with the base's defaults, so the body
    // overwrites them. Gain 6.27 is a drive of about 6.
    gain.set(6.27);
    // A drive of about 14. Channel starts at Clean, so this value is not heard until Lead is
    // chosen.
    drive.set(8.76);
    cab.set(1.0);
}

std::string BoutiqueLeadAmpPedal::summaryText() const {
    return "Boutique super-lead — aggressive cascaded high gain with Master, Presence, and Depth.";
}

// ---- Boutique OD ------------------------------------------------------------------

BoutiqueODAmpPedal::BoutiqueODAmpPedal(int inputBus, int outputBus)
    : BoutiqueAmpPedal({.name = PedalType::boutiqueOD.rawValue(), .inputBus = inputBus, .outputBus = outputBus}) {
    // Gain 5.73 tapers to a drive of about 5 and Drive 7.77 to about 10, the mildest pair in the
    // family.
    gain.set(5.73);
    drive.set(7.77);
    cab.set(0.0);
}

std::string BoutiqueODAmpPedal::summaryText() const {
    return "Boutique overdrive special — smooth D-style OD with a Mid Boost, Master, Presence, and Depth.";
}

// Mid Boost needs no rebuild, unlike Channel, because its node feeds a filter gain directly.
std::vector<PedalSwitch> BoutiqueODAmpPedal::effectSwitches() const {
    return {channelSwitch(), PedalSwitch({.label = "Mid Boost", .node = midBoost.node(), .options = offOnOptions()})};
}

// The qualified call runs the Presence and Depth shelves first; an unqualified one would recurse.
// The switch value times 6 is the peak's gain: 0 gives 0 dB, 1 gives +6 dB.
ValidGeneratorInput BoutiqueODAmpPedal::shapeVoice(const ValidGeneratorInput& input) {
    // Off is a flat peak rather than a missing one: the switch acts live.
    return peaking(BoutiqueAmpPedal::shapeVoice(input), midBoostFreqHz, midBoost.node() * midBoostMaxGainDb,
                   midBoostQ);
}

// ---- Cali Hi-Gain -----------------------------------------------------------------

CaliHiGainAmpPedal::CaliHiGainAmpPedal(int inputBus, int outputBus)
    : BoutiqueAmpPedal({.name = PedalType::caliHiGain.rawValue(), .inputBus = inputBus, .outputBus = outputBus}) {
    gain.set(6.27);
    // Tapers to a drive of about 16 for the second stage.
    drive.set(9.15);
    cab.set(1.0);
}

std::string CaliHiGainAmpPedal::summaryText() const {
    return "California Mark-series high gain with an onboard 5-band graphic EQ (scooped-V lead).";
}

// The sliders carry decibels, -12...12, so shapeVoice passes their nodes to the filters without
// any mapping.
std::vector<PedalSlider> CaliHiGainAmpPedal::effectSliders() const {
    return {{"80", eq80.node(), bandGainRange},
            {"240", eq240.node(), bandGainRange},
            {"750", eq750.node(), bandGainRange},
            {"2.2k", eq2200.node(), bandGainRange},
            {"6.6k", eq6600.node(), bandGainRange}};
}

// Five filters in series after the family's shelves, with shelves at the outer bands and peaks
// between. The initial +2, 0, -5, 0, +3 dB form the scoop, cut deepest at 750 Hz.
ValidGeneratorInput CaliHiGainAmpPedal::shapeVoice(const ValidGeneratorInput& input) {
    ValidGeneratorInput band = std::make_shared<RBJLowShelf::Audio>(RBJLowShelf::Parameters{
        .input = BoutiqueAmpPedal::shapeVoice(input), .freq = eq80Freq, .gain = eq80.node(), .slope = eqShelfSlope});
    band = peaking(band, eq240Freq, eq240.node(), eqPeakQ);
    band = peaking(band, eq750Freq, eq750.node(), eqPeakQ);
    band = peaking(band, eq2200Freq, eq2200.node(), eqPeakQ);
    return std::make_shared<RBJHighShelf::Audio>(
        RBJHighShelf::Parameters{.input = band, .freq = eq6600Freq, .gain = eq6600.node(), .slope = eqShelfSlope});
}

// ---- Modern High-Gain -------------------------------------------------------------

ModernHighGainAmpPedal::ModernHighGainAmpPedal(int inputBus, int outputBus)
    : BoutiqueAmpPedal(
          {.name = PedalType::modernHighGain.rawValue(), .inputBus = inputBus, .outputBus = outputBus}) {
    gain.set(6.72);
    // About 18, the highest second-stage drive of the family.
    drive.set(9.5);
    cab.set(1.0);
    // The base starts Sag at 0, where the envelope does not pull the gain down; this model starts
    // with some.
    sag.set(0.3);
}

std::string ModernHighGainAmpPedal::summaryText() const {
    return "Modern high-gain rectifier — scooped Mesa lead with Sag (power-supply bloom) and a Tight switch.";
}

std::vector<PedalSwitch> ModernHighGainAmpPedal::effectSwitches() const {
    return {channelSwitch(), PedalSwitch({.label = "Tight", .node = tight.node(), .options = offOnOptions()})};
}

// Sits ahead of the preamp, so lows it removes never reach the distorting stages. The switch value
// maps linearly to the cutoff: 0 gives 20 Hz, 1 gives 120 Hz.
ValidGeneratorInput ModernHighGainAmpPedal::inputShaping(const ValidGeneratorInput& input) {
    // Off keeps a 20 Hz high-pass rather than none: the switch acts live.
    return std::make_shared<RBJHighPass::Audio>(RBJHighPass::Parameters{
        .input = input,
        .freq = LinLin::Audio::make(
            {.in = tight.node(), .inLo = 0.0, .inHi = 1.0, .outLo = tightLooseFreqHz, .outHi = tightFreqHz}),
        .q = tightQ});
}

}  // namespace fuzzmoor
