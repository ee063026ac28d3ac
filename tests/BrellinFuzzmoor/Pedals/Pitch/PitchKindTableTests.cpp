// The five pitch kinds against their table: names, texts, channel kinds,
// mixes, knobs, switches and selectors with their stops and rebuild flags,
// initial values, and each kind's catalogue row.
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "tests/BrellinFuzzmoor/Support/PedalCatalogue.h"
#include "tests/BrellinFuzzmoor/Support/PedalKindChecks.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace fuzzmoor::test {
namespace {

// Every kind plays alike on every instance: the whammy's and the poly
// octave's shifters have fixed seeds, and the harmonizer's make no draw.
FUZZMOOR_PEDAL_ROW(Whammy) {
    // Only the type is filled in; the other fields of the row keep their defaults.
    PedalRow row;
    row.type = "Whammy";
    return row;
}

FUZZMOOR_PEDAL_ROW(Harmonizer) {
    PedalRow row;
    row.type = "Harmonizer";
    return row;
}

FUZZMOOR_PEDAL_ROW(PolyOctave) {
    PedalRow row;
    // This is the registry's text, with its space, while the macro argument has to be a single
    // identifier.
    row.type = "Poly Octave";
    return row;
}

FUZZMOOR_PEDAL_ROW(BassOctaver) {
    PedalRow row;
    row.type = "Bass Octaver";
    return row;
}

FUZZMOOR_PEDAL_ROW(OctaveSplitter) {
    PedalRow row;
    row.type = "Octave Splitter";
    return row;
}

using Options = std::vector<std::pair<std::string, double>>;

// What one kind is expected to show. The default initializers let a row leave out what its kind
// lacks: Whammy names no switches, so an empty list is what gets checked. Designated initializers
// must follow the order of these fields.
struct KindRow {
    std::string name;
    std::string summary;
    PedalChannelKind channelKind = PedalChannelKind::mono;
    std::vector<KindKnob> knobs = {};
    std::vector<KindStep> switches = {};
    std::vector<KindStep> selectors = {};
    /// Every live parameter after the shared stage's, in registration (saved) order.
    Options initial = {};
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in KindRow's namespace. It
// makes a failing parameter print as its name.
void PrintTo(const KindRow& row, std::ostream* out) { *out << row.name; }

// Labels against semitones, lowest first, with gaps: nothing lies between "-m3" at -3 and "Uni" at
// 0. The harmonizer's initial 4.0 and 7.0 are therefore "M3" and "5". This and the next table must
// stay above kindRows, which copies them during startup in order of definition.
const Options intervals = {{"-8ve", -12.0}, {"-M6", -9.0}, {"-m6", -8.0}, {"-5", -7.0}, {"-4", -5.0},
                           {"-M3", -4.0},   {"-m3", -3.0}, {"Uni", 0.0},  {"m3", 3.0},  {"M3", 4.0},
                           {"4", 5.0},      {"5", 7.0},    {"m6", 8.0},   {"M6", 9.0},  {"8ve", 12.0}};

// Here the value is the stop's position in the list, 0 to 16, not an interval, so inserting a mode
// in the middle would shift the value of every later one.
const Options whammyModes = {{"2 Oct Up", 0},   {"Oct Up", 1},     {"Oct Down", 2},       {"2 Oct Down", 3},
                             {"Dive Bomb", 4},  {"Drop Tune", 5},  {"Oct Up/Dn", 6},      {"5Dn/4Dn", 7},
                             {"4Dn/3Dn", 8},    {"5Up/7Up", 9},    {"5Up/6Up", 10},       {"4Up/5Up", 11},
                             {"3Up/4Up", 12},   {"m3Up/3Up", 13},  {"2Up/3Up", 14},       {"Detune Shallow", 15},
                             {"Detune Deep", 16}};

// The last field of a switch or selector is its rebuild flag. Only the whammy's mode sets it; the
// harmonizer's voices and the octaver's mode change on a running graph. The initial lists cannot
// be derived from the controls above them: the harmonizer registers its two voices before its
// levels, while the octaver registers its mode last.
const KindRow kindRows[] = {
    {.name = "Whammy",
     .summary = "Expression-pedal pitch bend — octave dives and climbs, a morphing harmony, or a detune.",
     .knobs = {{"Pedal", "position", {0.0, 1.0}}},
     .selectors = {{"Mode", "mode", whammyModes, true}},
     .initial = {{"position", 0.0}, {"mode", 0.0}}},
    {.name = "Harmonizer",
     .summary = "Two pitch-shifted harmony voices at intervals you pick, stacked under your note.",
     .knobs = {{"V1 Level", "voice1Level", {0.0, 1.0}}, {"V2 Level", "voice2Level", {0.0, 1.0}}, {"Direct", "direct", {0.0, 1.0}}},
     .selectors = {{"Voice 1", "voice1", intervals, false}, {"Voice 2", "voice2", intervals, false}},
     .initial = {{"voice1", 4.0}, {"voice2", 7.0}, {"voice1Level", 0.6}, {"voice2Level", 0.45}, {"direct", 1.0}}},
    {.name = "Poly Octave",
     .summary = "Stacks fixed octave voices under your note — organ-like, with a volume swell.",
     .knobs = {{"-2 Oct", "subTwo", {0.0, 1.0}},
               {"-1 Oct", "subOne", {0.0, 1.0}},
               {"+1 Oct", "upOne", {0.0, 1.0}},
               {"+2 Oct", "upTwo", {0.0, 1.0}},
               {"Dry", "dry", {0.0, 1.0}},
               {"Attack", "attack", {0.0, 1.0}},
               {"Tone", "tone", {500.0, 12000.0}}},
     .initial = {{"subTwo", 0.0}, {"subOne", 0.0}, {"upOne", 0.5}, {"upTwo", 0.0}, {"dry", 1.0}, {"attack", 0.0}, {"tone", 8000.0}}},
    {.name = "Bass Octaver",
     .summary = "Adds a sub-octave below your note for bass-like weight.",
     .knobs = {{"OCT 1", "oct1", {0.0, 1.0}}, {"OCT 2", "oct2", {0.0, 1.0}}, {"Direct", "direct", {0.0, 1.0}}},
     .switches = {{"Mode", "mode", {{"Flip", 0.0}, {"Track", 1.0}}, false}},
     .initial = {{"oct1", 0.7}, {"oct2", 0.0}, {"direct", 1.0}, {"mode", 0.0}}},
    {.name = "Octave Splitter",
     .summary = "Splits a clean octave-up voice alongside your dry signal in stereo.",
     .channelKind = PedalChannelKind::widener,
     .knobs = {{"Drive", "drive", {1.0, 40.0}}, {"Tone", "tone", {500.0, 8000.0}}},
     .initial = {{"drive", 12.0}, {"tone", 4000.0}}},
};

class PitchKindTest : public ::testing::TestWithParam<KindRow> {};

TEST_P(PitchKindTest, ItsNameTextsControlsAndInitialValuesAreTheKindsOwn) {
    const KindRow& row = GetParam();
    const std::shared_ptr<Pedal> pedal = PedalRegistry::makePedal(row.name);
    // Stops here on null, because the checks below dereference the pedal.
    ASSERT_NE(pedal, nullptr);
    expectKindFace(*pedal, {.name = row.name, .summary = row.summary, .channelKind = row.channelKind});
    expectKnobsSwitchesAndSelectorsOnly(*pedal, row.knobs, row.switches, row.selectors);

    // Compares names, values and order at once, with exact doubles, so swapping two registrations
    // fails even when every value is right.
    EXPECT_EQ(ownParameters(*pedal), row.initial);
}

// Each row becomes a test of its own, so one kind's failure leaves the others running. The name
// goes through kindTestName because GoogleTest does not accept a space in a test name, as in "Poly
// Octave".
INSTANTIATE_TEST_SUITE_P(Pitch, PitchKindTest, ::testing::ValuesIn(kindRows),
                         [](const ::testing::TestParamInfo<KindRow>& info) { return kindTestName(info.param.name); });

}  // namespace
}  // namespace fuzzmoor::test
