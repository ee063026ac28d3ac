// The boutique models: their kinds' table, their Clean/Lead channel, their
// Master volume, each one's voicing against its cookbook design, and the
// harmonics and bounds of each.
#include "BrellinFuzzmoor/Pedals/Amps/BoutiqueAmpPedal.h"

#include "BrellinSynth/Generators/Filters/RBJBiquads.h"
#include "tests/BrellinFuzzmoor/Pedals/Amps/AmpKindTable.h"
#include "tests/BrellinFuzzmoor/Pedals/Amps/AmpSoundChecks.h"
#include "tests/BrellinFuzzmoor/Support/PedalCatalogue.h"

#include <gtest/gtest.h>

#include <optional>

using namespace brellin;

namespace fuzzmoor::test {

// Enters the four boutique models in the pedal catalogue and feeds their expected values to the
// parameterised amp suites. The tables are built from shared pieces: one knob list, one channel
// switch and one list of initial values, which a model extends with its own entries. Separate
// tables then give the power amp's drive at chosen Master positions and the filter expected at two
// positions of a control. A single test written out by hand covers the graphic equaliser at rest.
// The names in the tables have to match the registered ones, because the amps are made by name.
FUZZMOOR_PEDAL_ROW(BoutiqueLead) {
    PedalRow row;
    row.type = "Boutique Lead";
    return row;
}

FUZZMOOR_PEDAL_ROW(BoutiqueOD) {
    PedalRow row;
    row.type = "Boutique OD";
    return row;
}

FUZZMOOR_PEDAL_ROW(CaliHiGain) {
    PedalRow row;
    row.type = "Cali Hi-Gain";
    return row;
}

FUZZMOOR_PEDAL_ROW(ModernHighGain) {
    PedalRow row;
    row.type = "Modern High-Gain";
    return row;
}

namespace {

// The reference filters below are designed for this rate. The amps measured against them must run
// at the same one, or the curves would not line up.
constexpr double fs = 48000.0;

// The four kinds share this list. It has to stand above boutiqueKinds, since objects at namespace
// scope in one source file are initialised from top to bottom and the table copies it.
const std::vector<KnobRow> boutiqueKnobs = {
    {"Presence", {0.0, 1.0}}, {"Depth", {0.0, 1.0}}, {"Master", {0.0, 1.0}}, {"Drive", {1.0, 11.0}}};
// Clean is 0 and Lead is 1. The initial channel value below is 0, so each model starts on Clean.
const SwitchRow channelSwitch{"Channel", {{"Clean", 0.0}, {"Lead", 1.0}}, true};

/// The shared stage's parameters with a model's Gain, Cab and Sag, then the
/// family base's with its Drive.
std::vector<std::pair<std::string, double>> boutiqueInitial(double gain, double cab, double sag, double drive) {
    // Four numbers vary by model and the rest are fixed for the family. Modern High-Gain, for one,
    // passes 6.72, 1.0, 0.3 and 9.5 for its Gain, Cab, Sag and Drive.
    return {{"gain", gain},    {"bass", 0.5},  {"mid", 0.5},    {"treble", 0.6}, {"cab", cab},
            {"sag", sag},      {"bias", 0.5},  {"biasX", 0.0},  {"presence", 0.4}, {"depth", 0.3},
            {"master", 0.5},   {"drive", drive}, {"channel", 0.0}};
}

// The first list is taken by value, so appending leaves the caller's copy alone. The model's own
// entries land after the family's thirteen: Boutique OD ends with fourteen and Cali Hi-Gain with
// eighteen. Keys are not checked for repeats, so one given in both lists would appear twice.
std::vector<std::pair<std::string, double>> plus(std::vector<std::pair<std::string, double>> initial,
                                                 const std::vector<std::pair<std::string, double>>& own) {
    initial.insert(initial.end(), own.begin(), own.end());
    return initial;
}

// The designated fields must keep the order in which AmpKindRow declares them. In the Cali row the
// slider labels and the eq keys run in the same order from low to high, and the initial -5 dB at
// 750 Hz between +2 and +3 at the ends makes the scoop.
const AmpKindRow boutiqueKinds[] = {
    {.name = "Boutique Lead",
     .summary = "Boutique super-lead — aggressive cascaded high gain with Master, Presence, and Depth.",
     .toneStack = ToneStackModel::soldano,
     .signatureKnobs = boutiqueKnobs,
     .switches = {channelSwitch},
     .sliders = {},
     .powerAmpOversample = 4,
     .initial = boutiqueInitial(6.27, 1.0, 0.0, 8.76)},
    {.name = "Boutique OD",
     .summary = "Boutique overdrive special — smooth D-style OD with a Mid Boost, Master, Presence, and Depth.",
     .toneStack = ToneStackModel::fender,
     .signatureKnobs = boutiqueKnobs,
     .switches = {channelSwitch, {"Mid Boost", offOn, false}},
     .sliders = {},
     .powerAmpOversample = 4,
     .initial = plus(boutiqueInitial(5.73, 0.0, 0.0, 7.77), {{"midBoost", 0.0}})},
    {.name = "Cali Hi-Gain",
     .summary = "California Mark-series high gain with an onboard 5-band graphic EQ (scooped-V lead).",
     .toneStack = ToneStackModel::mesa,
     .signatureKnobs = boutiqueKnobs,
     .switches = {channelSwitch},
     .sliders = {{"80", {-12.0, 12.0}},
                 {"240", {-12.0, 12.0}},
                 {"750", {-12.0, 12.0}},
                 {"2.2k", {-12.0, 12.0}},
                 {"6.6k", {-12.0, 12.0}}},
     .powerAmpOversample = 4,
     .initial = plus(boutiqueInitial(6.27, 1.0, 0.0, 9.15),
                     {{"eq80", 2.0}, {"eq240", 0.0}, {"eq750", -5.0}, {"eq2200", 0.0}, {"eq6600", 3.0}})},
    {.name = "Modern High-Gain",
     .summary = "Modern high-gain rectifier — scooped Mesa lead with Sag (power-supply bloom) and a Tight switch.",
     .toneStack = ToneStackModel::mesa,
     .signatureKnobs = boutiqueKnobs,
     .switches = {channelSwitch, {"Tight", offOn, false}},
     .sliders = {},
     .powerAmpOversample = 4,
     .initial = plus(boutiqueInitial(6.72, 1.0, 0.3, 9.5), {{"tight", 0.0}})},
};

INSTANTIATE_TEST_SUITE_P(Boutique, AmpKindTest, ::testing::ValuesIn(boutiqueKinds), ampKindTestName);

// One list serves two suites because each boutique model has a Clean/Lead channel. A model without
// one could join the sound suite but not the channel suite.
const auto boutiqueNames = ::testing::Values("Boutique Lead", "Boutique OD", "Cali Hi-Gain", "Modern High-Gain");

INSTANTIATE_TEST_SUITE_P(Boutique, AmpSoundTest, boutiqueNames, ampSoundTestName);
INSTANTIATE_TEST_SUITE_P(Boutique, AmpChannelTest, boutiqueNames, ampSoundTestName);

// An empty master leaves the knob at its initial 0.5, which gives 0.5 + 0.5 x 4.5 = 2.75. The rows
// at 0 and 1 pin both ends of the range.
const AmpMasterRow boutiqueMasters[] = {
    {.name = "Boutique Lead", .master = std::nullopt, .drive = 2.75},
    {.name = "Boutique Lead", .master = 0.0, .drive = 0.5},
    {.name = "Boutique Lead", .master = 1.0, .drive = 5.0},
    {.name = "Modern High-Gain", .master = std::nullopt, .drive = 2.75},
};

INSTANTIATE_TEST_SUITE_P(Boutique, AmpMasterTest, ::testing::ValuesIn(boutiqueMasters), ampMasterTestName);

// Each row gives two positions of a control and the filter expected at each. Most start from a
// flat 0 dB design, but Tight moves a high-pass from 20 to 120 Hz and so is a filter at both ends.
// The 750 slider goes from -12 to +12, which is a 24 dB change at its centre.
const AmpVoicingRow boutiqueVoicings[] = {
    {.name = "Boutique Lead",
     .label = "Presence",
     .from = 0.0,
     .to = 1.0,
     .fromDesign = RBJHighShelf::design(4500.0, 0.0, 0.7, fs),
     .toDesign = RBJHighShelf::design(4500.0, 8.0, 0.7, fs)},
    {.name = "Boutique Lead",
     .label = "Depth",
     .from = 0.0,
     .to = 1.0,
     .fromDesign = RBJLowShelf::design(120.0, 0.0, 0.7, fs),
     .toDesign = RBJLowShelf::design(120.0, 6.0, 0.7, fs)},
    {.name = "Boutique OD",
     .label = "Mid Boost",
     .from = 0.0,
     .to = 1.0,
     .fromDesign = RBJPeakingEQ::design(650.0, 0.0, 1.0, fs),
     .toDesign = RBJPeakingEQ::design(650.0, 6.0, 1.0, fs)},
    {.name = "Cali Hi-Gain",
     .label = "750",
     .from = -12.0,
     .to = 12.0,
     .fromDesign = RBJPeakingEQ::design(750.0, -12.0, 0.9, fs),
     .toDesign = RBJPeakingEQ::design(750.0, 12.0, 0.9, fs)},
    {.name = "Cali Hi-Gain",
     .label = "6.6k",
     .from = 0.0,
     .to = 12.0,
     .fromDesign = RBJHighShelf::design(6600.0, 0.0, 1.0, fs),
     .toDesign = RBJHighShelf::design(6600.0, 12.0, 1.0, fs)},
    {.name = "Modern High-Gain",
     .label = "Tight",
     .from = 0.0,
     .to = 1.0,
     .fromDesign = RBJHighPass::design(20.0, 0.707, fs),
     .toDesign = RBJHighPass::design(120.0, 0.707, fs)},
};

INSTANTIATE_TEST_SUITE_P(Boutique, AmpVoicingTest, ::testing::ValuesIn(boutiqueVoicings), ampVoicingTestName);

TEST(CaliHiGainTest, ItsSlidersAtZeroDecibelsLeaveTheFiveBandsFlat) {
    // Presence and Depth at 0 leave the family's shelves flat too, so what is
    // left of the voice is the equaliser's bands, each at 0 dB.
    auto cali = makeAmp("Cali Hi-Gain");
    // Presence starts at 0.4 and Depth at 0.3, so without these two lines their shelves would show
    // in the measured response.
    setControl(*cali, "Presence", 0.0);
    setControl(*cali, "Depth", 0.0);
    // Three of the five sliders start away from zero, at +2, -5 and +3 dB, so the bands are not
    // flat until this loop has run.
    for (const auto& slider : cali->effectSliders()) slider.node->update(0.0);
    // The tones sit on the five band frequencies, with one below the lowest and two above the
    // highest, where a leftover shelf would show most.
    const std::vector<double> tones = {40, 80, 240, 750, 2200, 6600, 11030, 16010};
    const std::vector<double> response = hookResponseDb(
        *cali, [](AmpVoicePedal& p, const ValidGeneratorInput& in) { return p.shapeVoice(in); }, tones);
    // The response comes back in the order of the tones, so the index names the frequency that
    // failed.
    for (std::size_t t = 0; t < tones.size(); ++t) EXPECT_NEAR(response[t], 0.0, 0.01) << tones[t];
}

}  // namespace
}  // namespace fuzzmoor::test
