// The three granular kinds and the Karplus resonator against their table:
// names, texts, channel kinds, mixes, knobs, switches and selectors with
// their positions and rebuild flags, initial values; the resonator's Root,
// listed only while its tuning is Pitched; the granular kinds' catalogue rows.
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "tests/BrellinFuzzmoor/Support/PedalCatalogue.h"
#include "tests/BrellinFuzzmoor/Support/PedalKindChecks.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

// Granular Reverb's cloud has a fixed seed and the granulators' state is
// fixed without one: every instance plays alike.
FUZZMOOR_PEDAL_ROW(GranularReverb) {
    PedalRow row;
    // Only the type is filled in and every other field keeps PedalRow's default. The string is the
    // same one the table below passes to the registry.
    row.type = "Granular Reverb";
    return row;
}

FUZZMOOR_PEDAL_ROW(Granulator) {
    PedalRow row;
    row.type = "Granulator";
    return row;
}

FUZZMOOR_PEDAL_ROW(AutoGranulator) {
    PedalRow row;
    row.type = "Auto Granulator";
    return row;
}

// What one kind is expected to show, as plain data that the parameterised test compares with a
// fresh pedal. The table fills it with designated initialisers, so a new field has to be listed
// there in the order declared here.
struct KindRow {
    std::string name;
    std::string summary;
    PedalChannelKind channelKind;
    double initialMix;
    std::vector<KindKnob> knobs;
    // The defaults let a row leave out what its kind lacks. The empty list is still handed to the
    // check, as with the Granulator, which names neither switches nor selectors.
    std::vector<KindStep> switches = {};
    std::vector<KindStep> selectors = {};
    /// Every live parameter after the shared stage's, in registration (saved) order.
    Values initial = {};
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in KindRow's namespace.
// Without it a failing case would print the struct as raw bytes.
void PrintTo(const KindRow& row, std::ostream* out) { *out << row.name; }

const KindRow kindRows[] = {
    {.name = "Granular Reverb",
     .summary = "A cloud of pitch-scattered grains blooming into reverb — a diffuse, incoherent wash.",
     .channelKind = PedalChannelKind::mono,
     .initialMix = 0.4,
     .knobs = {{"Decay", "decay", {0.2, 12.0}},
               {"Density", "density", {5.0, 80.0}},
               {"Grain", "grain", {0.02, 0.3}},
               {"Pitch", "pitch", {-24.0, 24.0}},
               {"Scatter", "scatter", {0.0, 0.5}},
               {"Damp", "damp", {0.0, 1.0}}},
     .initial = {{"decay", 4.0}, {"density", 25.0}, {"grain", 0.12}, {"pitch", 0.0}, {"scatter", 0.15}, {"damp", 0.5}}},
    {.name = "Granulator",
     .summary = "Scatters overlapping grains of your sound across the stereo field — a lush, smeared wash.",
     .channelKind = PedalChannelKind::widener,
     .initialMix = 0.5,
     .knobs = {{"Grain", "grain", {0.01, 0.5}}, {"Overlap", "overlap", {1.0, 16.0}}, {"Spread", "spread", {0.0, 1.0}}},
     .initial = {{"grain", 0.08}, {"overlap", 4.0}, {"spread", 0.7}}},
    {.name = "Auto Granulator",
     .summary = "Granular wash whose grain size tracks your dynamics — loud shrinks grains, soft grows them.",
     .channelKind = PedalChannelKind::widener,
     .initialMix = 0.5,
     .knobs = {{"Min Grain", "minGrain", {0.005, 0.1}},
               {"Max Grain", "maxGrain", {0.05, 0.4}},
               {"Overlap", "overlap", {1.0, 16.0}},
               {"Spread", "spread", {0.0, 1.0}}},
     .switches = {{"Response", "response", {{"Loud→Short", 0.0}, {"Loud→Long", 1.0}}, false}},
     .initial = {{"minGrain", 0.02}, {"maxGrain", 0.25}, {"overlap", 4.0}, {"spread", 0.7}, {"response", 0.0}}},
    {.name = "Karplus Resonator",
     .summary = "A bank of tuned strings that ring along with your note — sympathetic sitar shimmer.",
     .channelKind = PedalChannelKind::mono,
     .initialMix = 0.5,
     .knobs = {{"Tune", "tune", {40.0, 660.0}},
               {"Sustain", "sustain", {0.0, 1.0}},
               {"Tone", "tone", {0.0, 1.0}},
               {"Sensitivity", "sensitivity", {0.0, 1.0}}},
     .switches = {{"Tuning", "tuning", {{"Free", 0.0}, {"Pitched", 1.0}}, true}},
     .selectors = {{"Voicing", "voicing", {{"Drone", 0.0}, {"Octaves", 1.0}, {"Shimmer", 2.0}}, true}},
     .initial = {{"tune", 82.41},
                 {"sustain", 0.7},
                 {"tone", 0.4},
                 {"sensitivity", 0.5},
                 {"voicing", 0.0},
                 {"tuning", 0.0},
                 {"pitchedNote", 57.0}}},
};

class GrainAndStringKindTest : public ::testing::TestWithParam<KindRow> {};

TEST_P(GrainAndStringKindTest, ItsNameTextsControlsAndInitialValuesAreTheKindsOwn) {
    const KindRow& row = GetParam();
    const std::shared_ptr<Pedal> pedal = PedalRegistry::makePedal(row.name);
    // Fatal, because the checks after it dereference the pedal.
    ASSERT_NE(pedal, nullptr);
    expectKindFace(*pedal, {.name = row.name, .summary = row.summary, .channelKind = row.channelKind, .initialMix = row.initialMix});
    // The pedal is untouched here, so the resonator's tuning is still 0.0 (Free) and its row lists
    // Voicing alone; Root has its own test below.
    expectKnobsSwitchesAndSelectorsOnly(*pedal, row.knobs, row.switches, row.selectors);
    // Compared as a sequence, so a parameter registered in another place fails as surely as a
    // wrong value. The resonator's pitchedNote is expected at 57 even though no selector shows it
    // yet.
    EXPECT_EQ(ownParameters(*pedal), row.initial);
}

// GoogleTest wants unique test names without spaces, and the kinds' names have spaces, so each
// goes through kindTestName first.
INSTANTIATE_TEST_SUITE_P(GrainsAndStrings, GrainAndStringKindTest, ::testing::ValuesIn(kindRows),
                         [](const ::testing::TestParamInfo<KindRow>& info) { return kindTestName(info.param.name); });

// A plain TEST, which does not use the fixture class above and has no GetParam. The instantiated
// cases run under the GrainsAndStrings prefix, so the shared suite name does not clash.
TEST(GrainAndStringKindTest, TheResonatorListsRootOnlyWhileItsTuningIsPitched) {
    const std::shared_ptr<Pedal> pedal = PedalRegistry::makePedal("Karplus Resonator");
    ASSERT_NE(pedal, nullptr);
    parameterNode(*pedal, "tuning")->update(1.0);
    Values notes;
    // Both ends are included, which makes 49 stops. The remainder by 12 picks the name and the
    // quotient less one the octave: 28 is 2 x 12 + 4, hence E and 2 - 1 = 1.
    for (int n = 28; n <= 76; ++n) {
        static const char* const names[] = {"C", "C♯", "D", "D♯", "E", "F", "F♯", "G", "G♯", "A", "A♯", "B"};
        notes.emplace_back(std::string(names[n % 12]) + std::to_string(n / 12 - 1), n);
    }
    expectEffectSelectors(*pedal, {{"Voicing", "voicing", {{"Drone", 0.0}, {"Octaves", 1.0}, {"Shimmer", 2.0}}, true},
                                   {"Root", "pitchedNote", notes, true}});
    const auto selectors = pedal->effectSelectors();
    // Fatal, since the lambda below indexes the second selector.
    ASSERT_EQ(selectors.size(), 2u);
    const auto title = [&selectors](int note) { return selectors[1].stops.at(static_cast<std::size_t>(note - 28)).title; };
    // Titles written out by hand, so a slip in the loop's own arithmetic cannot pass unnoticed. 57
    // is 4 x 12 + 9, A3, and 61 is 5 x 12 + 1, C♯4: the octave number steps up at C.
    EXPECT_EQ(title(28), "E1");
    EXPECT_EQ(title(57), "A3");
    EXPECT_EQ(title(61), "C♯4");
    EXPECT_EQ(title(76), "E5");
    // Rounded: a stored 1.4 is Pitched, 1.6 (rounding to 2) and NaN are Free.
    for (const double tuning : {1.4, 1.6, std::nan("")}) {
        SCOPED_TRACE(testing::Message() << "tuning " << tuning);
        parameterNode(*pedal, "tuning")->update(tuning);
        // The list is fetched anew after each update, so Root has to vanish again when 1.6 follows
        // 1.4. Comparing with 1.4 is exact because both come from the same literal, and NaN equals
        // nothing, so it expects Voicing alone.
        EXPECT_EQ(pedal->effectSelectors().size(), tuning == 1.4 ? 2u : 1u);
    }
}

}  // namespace
}  // namespace fuzzmoor::test
