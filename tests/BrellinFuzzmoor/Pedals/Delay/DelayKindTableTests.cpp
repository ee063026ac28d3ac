// The six delay kinds against their table: names, texts, channel kinds,
// mixes, controls, initial values and the times that follow the tempo, and
// each kind's catalogue row.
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

// Catalogue rows and a parameterised test both name the pedals by their registry type strings. The
// rows below fill in only the type and leave the other fields of the catalogue row at their
// defaults; what is expected of each pedal stands in kindRows. The test takes one of those entries
// at a time, has the registry make a fresh pedal from its name, and compares the pedal's face,
// controls, starting values and syncable times with the entry. Nothing is rendered and no control
// is moved, so the values read are those a pedal has as built.
FUZZMOOR_PEDAL_ROW(Delay) {
    PedalRow row;
    row.type = "Delay";
    return row;
}

FUZZMOOR_PEDAL_ROW(FeedbackDelay) {
    PedalRow row;
    row.type = "Feedback Delay";
    return row;
}

FUZZMOOR_PEDAL_ROW(MultiTapDelay) {
    PedalRow row;
    row.type = "Multi-Tap Delay";
    return row;
}

FUZZMOOR_PEDAL_ROW(PingPong) {
    PedalRow row;
    row.type = "Ping-Pong";
    return row;
}

FUZZMOOR_PEDAL_ROW(ReverseDelay) {
    PedalRow row;
    row.type = "Reverse Delay";
    return row;
}

// One row stands for all eight models, since the model is a parameter of the pedal and not a type
// of its own.
FUZZMOOR_PEDAL_ROW(DL4) {
    PedalRow row;
    row.type = "DL4";
    return row;
}

// The defaults matter: an entry that leaves a member out expects the default, so a missing
// channelKind demands mono and empty modelStops demand a pedal without selectors.
struct KindRow {
    std::string name;
    std::string summary;
    PedalChannelKind channelKind = PedalChannelKind::mono;
    double initialMix = 1.0;
    std::vector<KindKnob> knobs = {};
    /// The selector "Model" and its stops, for the one kind that has it.
    std::vector<std::pair<std::string, double>> modelStops = {};
    /// Every live parameter after the shared stage's, in registration (saved) order.
    Values initial = {};
    // Each key here is also the key of one of the row's knobs, as "time1" is for "Time 1".
    std::vector<KindSync> syncable = {};
};

// GoogleTest finds this by argument-dependent lookup and prints the kind's name for a parameter
// instead of the raw bytes of the struct.
void PrintTo(const KindRow& row, std::ostream* out) { *out << row.name; }

// Designated initializers must keep the order of KindRow's members. A knob gives its label, key
// and range, and label and key can differ: "feedback" is "Decay Time" up to 6.0 on Delay, but
// "Feedback" up to 0.95 on Reverse Delay. DL4 has five initial values for four knobs because
// "model" belongs to the selector.
const KindRow kindRows[] = {
    {.name = "Delay",
     .summary = "Echo delay with adjustable time and decay, from slapback to long repeats.",
     .initialMix = 0.35,
     .knobs = {{"Time", "time", {0.01, 5.0}}, {"Decay Time", "feedback", {0.05, 6.0}}},
     .initial = {{"time", 0.25}, {"feedback", 1.0}},
     .syncable = {{"time", "Time", "Time"}}},
    {.name = "Feedback Delay",
     .summary = "Feedback delay with a tone-shaped repeat for dub-style echoes.",
     .initialMix = 0.35,
     .knobs = {{"Time", "time", {0.02, 5.0}},
               {"Decay Time", "feedback", {0.1, 8.0}},
               {"Tone", "tone", {500.0, 8000.0}}},
     .initial = {{"time", 0.3}, {"feedback", 2.5}, {"tone", 4000.0}},
     .syncable = {{"time", "Time", "Time"}}},
    {.name = "Multi-Tap Delay",
     .summary = "Multi-tap delay producing rhythmic patterns of echoes.",
     .initialMix = 0.4,
     .knobs = {{"Time 1", "time1", {0.01, 5.0}},
               {"Time 2", "time2", {0.01, 5.0}},
               {"Time 3", "time3", {0.01, 5.0}},
               {"Vol 1", "vol1", {0.0, 1.0}},
               {"Vol 2", "vol2", {0.0, 1.0}},
               {"Vol 3", "vol3", {0.0, 1.0}}},
     .initial = {{"time1", 0.12}, {"time2", 0.24}, {"time3", 0.36}, {"vol1", 0.8}, {"vol2", 0.5}, {"vol3", 0.3}},
     .syncable = {{"time1", "Time 1", "Time 1"}, {"time2", "Time 2", "Time 2"}, {"time3", "Time 3", "Time 3"}}},
    {.name = "Ping-Pong",
     .summary = "Stereo ping-pong delay bouncing echoes between left and right.",
     .channelKind = PedalChannelKind::stereoNative,
     .initialMix = 0.4,
     .knobs = {{"Time", "time", {0.05, 5.0}}, {"Decay Time", "feedback", {0.05, 6.0}}},
     .initial = {{"time", 0.3}, {"feedback", 1.2}},
     .syncable = {{"time", "Time", "Time"}}},
    {.name = "Reverse Delay",
     .summary = "Plays your phrases back in reverse — the backwards-tape swell, with feedback trails.",
     .initialMix = 0.5,
     .knobs = {{"Time", "time", {0.05, 5.0}}, {"Feedback", "feedback", {0.0, 0.95}}},
     .initial = {{"time", 0.5}, {"feedback", 0.3}},
     .syncable = {{"time", "Time", "Time"}}},
    {.name = "DL4",
     .summary = "Multi-model delay: tube, tape, analog, multi-head, sweep, lo-res, and reverse voices.",
     .initialMix = 0.35,
     .knobs = {{"Time", "time", {0.02, 2.0}},
               {"Repeats", "repeats", {0.05, 8.0}},
               {"Tone", "tone", {500.0, 12000.0}},
               {"Mod", "mod", {0.0, 1.0}}},
     .modelStops = {{"Tube", 0.0},
                    {"Tape", 1.0},
                    {"Analog", 2.0},
                    {"Analog Mod", 3.0},
                    {"Multi-Head", 4.0},
                    {"Sweep", 5.0},
                    {"Lo-Res", 6.0},
                    {"Reverse", 7.0}},
     .initial = {{"time", 0.4}, {"repeats", 1.5}, {"tone", 6000.0}, {"mod", 0.3}, {"model", 0.0}},
     .syncable = {{"time", "Time", "Time"}}},
};

class DelayKindTest : public ::testing::TestWithParam<KindRow> {};

TEST_P(DelayKindTest, ItsNameTextsControlsAndInitialValuesAreTheKindsOwn) {
    const KindRow& row = GetParam();
    const std::shared_ptr<Pedal> pedal = PedalRegistry::makePedal(row.name);
    // Fatal, because everything after it dereferences the pedal.
    ASSERT_NE(pedal, nullptr);
    expectKindFace(*pedal, {.name = row.name,
                            .summary = row.summary,
                            .channelKind = row.channelKind,
                            .initialMix = row.initialMix});
    expectEffectKnobs(*pedal, row.knobs);

    const auto selectors = pedal->effectSelectors();
    // The row's stops decide the branch: five kinds must show no selector and no topology values,
    // and DL4 exactly one of each.
    if (row.modelStops.empty()) {
        EXPECT_TRUE(selectors.empty());
        EXPECT_TRUE(pedal->rebuildTopologyValues().empty());
    } else {
        // Fatal, so that selectors[0] below is never read from an empty list.
        ASSERT_EQ(selectors.size(), 1u);
        EXPECT_EQ(selectors[0].label, "Model");
        // Compares the node and not its value: the selector has to drive the very parameter
        // registered as "model".
        EXPECT_EQ(selectors[0].node, parameterNode(*pedal, "model"));
        EXPECT_TRUE(selectors[0].rebuildsOnChange);
        std::vector<std::pair<std::string, double>> stops;
        for (const auto& stop : selectors[0].stops) stops.emplace_back(stop.title, stop.value);
        // Order counts as well as content: Tube at 0.0 must come first and Reverse at 7.0 last.
        EXPECT_EQ(stops, row.modelStops);
        // The one value is the model a new pedal starts on, 0.0 for Tube. It is written out here,
        // so a new initial "model" in the table needs the same change on this line.
        EXPECT_EQ(pedal->rebuildTopologyValues(), std::vector<double>{0.0});
    }
    // KindRow has no columns for these control types, so a kind that gains one fails here until
    // the row can describe it.
    EXPECT_TRUE(pedal->effectSwitches().empty());
    EXPECT_TRUE(pedal->effectSliders().empty());
    EXPECT_TRUE(pedal->advancedKnobs().empty());
    EXPECT_TRUE(pedal->effectButtons().empty());
    EXPECT_TRUE(pedal->effectTransportButtons().empty());

    EXPECT_EQ(ownParameters(*pedal), row.initial);

    // One parameter kind serves the whole table, so a syncable parameter that is not a time would
    // need a column of its own.
    expectSyncable(*pedal, row.syncable, TempoSyncableParam::Kind::time);
}

// GoogleTest accepts only unique names of letters, digits and underscores here, which "Multi-Tap
// Delay" with its hyphen and space is not, so the name goes through kindTestName first.
INSTANTIATE_TEST_SUITE_P(Delay, DelayKindTest, ::testing::ValuesIn(kindRows),
                         [](const ::testing::TestParamInfo<KindRow>& info) { return kindTestName(info.param.name); });

}  // namespace
}  // namespace fuzzmoor::test
