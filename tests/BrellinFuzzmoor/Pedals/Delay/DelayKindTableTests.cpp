// The six delay kinds against their table: names, texts, channel kinds,
// mixes, controls, initial values and the times that follow the tempo, and
// each kind's catalogue row.
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinSynth/Engine/Parameters/ParameterMember.h"
#include "BrellinSynth/Engine/Parameters/UIParam.h"
#include "tests/BrellinFuzzmoor/Support/PedalCatalogue.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace fuzzmoor::test {
namespace {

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

FUZZMOOR_PEDAL_ROW(DL4) {
    PedalRow row;
    row.type = "DL4";
    return row;
}

struct KnobRow {
    std::string label;
    /// The live parameter it moves.
    std::string parameter;
    PedalRange range;
};

struct SyncRow {
    std::string key;
    std::string label;
    PedalRange range;
};

struct KindRow {
    std::string name;
    std::string summary;
    PedalChannelKind channelKind = PedalChannelKind::mono;
    double initialMix = 1.0;
    std::vector<KnobRow> knobs = {};
    /// The selector "Model" and its stops, for the one kind that has it.
    std::vector<std::pair<std::string, double>> modelStops = {};
    /// Every live parameter after the shared stage's, in registration (saved) order.
    std::vector<std::pair<std::string, double>> initial = {};
    std::vector<SyncRow> syncable = {};
};

void PrintTo(const KindRow& row, std::ostream* out) { *out << row.name; }

const KindRow kindRows[] = {
    {.name = "Delay",
     .summary = "Echo delay with adjustable time and decay, from slapback to long repeats.",
     .initialMix = 0.35,
     .knobs = {{"Time", "time", {0.01, 5.0}}, {"Decay Time", "feedback", {0.05, 6.0}}},
     .initial = {{"time", 0.25}, {"feedback", 1.0}},
     .syncable = {{"time", "Time", {0.01, 5.0}}}},
    {.name = "Feedback Delay",
     .summary = "Feedback delay with a tone-shaped repeat for dub-style echoes.",
     .initialMix = 0.35,
     .knobs = {{"Time", "time", {0.02, 5.0}}, {"Decay Time", "feedback", {0.1, 8.0}}, {"Tone", "tone", {500.0, 8000.0}}},
     .initial = {{"time", 0.3}, {"feedback", 2.5}, {"tone", 4000.0}},
     .syncable = {{"time", "Time", {0.02, 5.0}}}},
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
     .syncable = {{"time1", "Time 1", {0.01, 5.0}}, {"time2", "Time 2", {0.01, 5.0}}, {"time3", "Time 3", {0.01, 5.0}}}},
    {.name = "Ping-Pong",
     .summary = "Stereo ping-pong delay bouncing echoes between left and right.",
     .channelKind = PedalChannelKind::stereoNative,
     .initialMix = 0.4,
     .knobs = {{"Time", "time", {0.05, 5.0}}, {"Decay Time", "feedback", {0.05, 6.0}}},
     .initial = {{"time", 0.3}, {"feedback", 1.2}},
     .syncable = {{"time", "Time", {0.05, 5.0}}}},
    {.name = "Reverse Delay",
     .summary = "Plays your phrases back in reverse — the backwards-tape swell, with feedback trails.",
     .initialMix = 0.5,
     .knobs = {{"Time", "time", {0.05, 5.0}}, {"Feedback", "feedback", {0.0, 0.95}}},
     .initial = {{"time", 0.5}, {"feedback", 0.3}},
     .syncable = {{"time", "Time", {0.05, 5.0}}}},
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
     .syncable = {{"time", "Time", {0.02, 2.0}}}},
};

class DelayKindTest : public ::testing::TestWithParam<KindRow> {};

/// The node of the pedal's live parameter registered as `name`.
std::shared_ptr<brellin::UIParamNode> parameterNode(const Pedal& pedal, const std::string& name) {
    for (const brellin::ParameterMember* member : pedal.parameterMembers())
        if (member->registeredName() == name)
            if (const auto* param = dynamic_cast<const brellin::UIParam*>(member)) return param->node();
    ADD_FAILURE() << "no parameter \"" << name << "\"";
    return nullptr;
}

TEST_P(DelayKindTest, ItsNameTextsControlsAndInitialValuesAreTheKindsOwn) {
    const KindRow& row = GetParam();
    const std::shared_ptr<Pedal> pedal = PedalRegistry::makePedal(row.name);
    ASSERT_NE(pedal, nullptr);
    EXPECT_EQ(pedal->displayName(), row.name);
    EXPECT_EQ(pedal->summary(), row.summary);
    EXPECT_EQ(PedalRegistry::summary(row.name), row.summary);
    EXPECT_EQ(pedal->channelKind(), row.channelKind);
    EXPECT_EQ(pedal->mix(), row.initialMix);
    EXPECT_TRUE(pedal->showsMixControl());
    EXPECT_EQ(pedal->widthUnits(), 1);

    const auto knobs = pedal->effectKnobs();
    ASSERT_EQ(knobs.size(), row.knobs.size());
    for (std::size_t k = 0; k < knobs.size(); ++k) {
        SCOPED_TRACE(row.knobs[k].label);
        EXPECT_EQ(knobs[k].label, row.knobs[k].label);
        EXPECT_EQ(knobs[k].range, row.knobs[k].range);
        EXPECT_EQ(knobs[k].node, parameterNode(*pedal, row.knobs[k].parameter));
    }

    const auto selectors = pedal->effectSelectors();
    if (row.modelStops.empty()) {
        EXPECT_TRUE(selectors.empty());
        EXPECT_TRUE(pedal->rebuildTopologyValues().empty());
    } else {
        ASSERT_EQ(selectors.size(), 1u);
        EXPECT_EQ(selectors[0].label, "Model");
        EXPECT_EQ(selectors[0].node, parameterNode(*pedal, "model"));
        EXPECT_TRUE(selectors[0].rebuildsOnChange);
        std::vector<std::pair<std::string, double>> stops;
        for (const auto& stop : selectors[0].stops) stops.emplace_back(stop.title, stop.value);
        EXPECT_EQ(stops, row.modelStops);
        EXPECT_EQ(pedal->rebuildTopologyValues(), std::vector<double>{0.0});
    }
    EXPECT_TRUE(pedal->effectSwitches().empty());
    EXPECT_TRUE(pedal->effectSliders().empty());
    EXPECT_TRUE(pedal->advancedKnobs().empty());
    EXPECT_TRUE(pedal->effectButtons().empty());
    EXPECT_TRUE(pedal->effectTransportButtons().empty());

    std::vector<std::pair<std::string, double>> initial;
    for (const brellin::ParameterMember* member : pedal->parameterMembers()) {
        const auto* param = dynamic_cast<const brellin::UIParam*>(member);
        ASSERT_NE(param, nullptr) << member->registeredName();
        initial.emplace_back(member->registeredName(), param->value());
    }
    ASSERT_GE(initial.size(), 3u);
    EXPECT_EQ((std::vector<std::pair<std::string, double>>(initial.begin(), initial.begin() + 3)),
              (std::vector<std::pair<std::string, double>>{{"mix", row.initialMix}, {"bypass", 0.0}, {"level", 1.0}}));
    initial.erase(initial.begin(), initial.begin() + 3);
    EXPECT_EQ(initial, row.initial);

    const auto syncable = pedal->tempoSyncableParams();
    ASSERT_EQ(syncable.size(), row.syncable.size());
    for (std::size_t s = 0; s < syncable.size(); ++s) {
        SCOPED_TRACE(row.syncable[s].key);
        EXPECT_EQ(syncable[s].key, row.syncable[s].key);
        EXPECT_EQ(syncable[s].label, row.syncable[s].label);
        EXPECT_EQ(syncable[s].kind, TempoSyncableParam::Kind::time);
        EXPECT_EQ(syncable[s].node, parameterNode(*pedal, row.syncable[s].key));
        EXPECT_EQ(syncable[s].range.lowerBound, row.syncable[s].range.lower);
        EXPECT_EQ(syncable[s].range.upperBound, row.syncable[s].range.upper);
    }
}

INSTANTIATE_TEST_SUITE_P(Delay, DelayKindTest, ::testing::ValuesIn(kindRows),
                         [](const ::testing::TestParamInfo<KindRow>& info) {
                             std::string name;
                             for (char c : info.param.name)
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             return name;
                         });

}  // namespace
}  // namespace fuzzmoor::test
