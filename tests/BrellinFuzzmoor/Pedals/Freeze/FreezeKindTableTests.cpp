// The two freeze kinds against their table: names, texts, mixes, controls,
// initial values, the one button and the MIDI transport, and each kind's
// catalogue row.
#include "BrellinFuzzmoor/Midi/MIDITransportPedal.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "tests/BrellinFuzzmoor/Support/PedalCatalogue.h"
#include "tests/BrellinFuzzmoor/Support/PedalKindChecks.h"
#include "tests/support/DrainedMainExecutor.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

// The row sets just its type, the same string the table below hands to makePedal, and leaves
// PedalRow's other members at their defaults.
FUZZMOOR_PEDAL_ROW(FreezVerb) {
    PedalRow row;
    row.type = "FreezVerb";
    return row;
}

FUZZMOOR_PEDAL_ROW(TunedVerb) {
    PedalRow row;
    row.type = "TunedVerb";
    return row;
}

// What one kind is expected to show. The name serves three times: as the key for the registry, as
// the expected display name and as the source of the test's name suffix.
struct KindRow {
    std::string name;
    std::string summary;
    PedalChannelKind channelKind;
    bool showsMix;
    double initialMix;
    std::vector<KindKnob> knobs;
    /// Every live parameter after the shared stage's, in registration (saved) order.
    Values initial;
    std::vector<KindSync> syncable;
    /// The button: its label, what it reads while engaged, the parameter that lights it.
    std::string button;
    std::string engagedLabel;
    // Also listed in `initial` at 0.0, which the test expects to read as unlit.
    std::string indicator;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in KindRow's namespace;
// otherwise a failure prints the row as raw bytes.
void PrintTo(const KindRow& row, std::ostream* out) { *out << row.name; }

const KindRow kindRows[] = {
    {.name = "FreezVerb",
     .summary = "Snapshot the moment and hold it forever \u2014 a spectral freeze wrapped in a blooming wash.",
     .channelKind = PedalChannelKind::mono,
     .showsMix = false,
     .initialMix = 1.0,
     .knobs = {{"Verb", "verb", {0.0, 1.0}}, {"Tone", "tone", {0.0, 1.0}}, {"Rise", "rise", {0.02, 4.0}}},
     .initial = {{"verb", 0.7}, {"tone", 0.5}, {"rise", 0.4}, {"frozen", 0.0}},
     .syncable = {},
     .button = "Freeze",
     .engagedLabel = "Release",
     .indicator = "frozen"},
    {.name = "TunedVerb",
     .summary = "Capture a moment's spectrum as a filter and pour your playing through it into a vast room.",
     .channelKind = PedalChannelKind::widener,
     .showsMix = true,
     .initialMix = 0.4,
     .knobs = {{"Time", "time", {0.5, 12.0}}, {"Damp", "damp", {0.0, 1.0}}, {"Pan", "pan", {-1.0, 1.0}}},
     .initial = {{"time", 6.0}, {"damp", 0.5}, {"pan", 0.0}, {"captured", 0.0}},
     .syncable = {{"time", "Time", "Time"}},
     .button = "Capture",
     .engagedLabel = "Live",
     .indicator = "captured"},
};

class FreezeKindTest : public ::testing::TestWithParam<KindRow> {};

TEST_P(FreezeKindTest, ItsNameTextsControlsButtonAndTransportAreTheKindsOwn) {
    const KindRow& row = GetParam();
    // Declared before the pedal so that it is destroyed after it, even when an ASSERT returns
    // early.
    DrainedMainExecutor main;
    std::shared_ptr<Pedal> pedal = PedalRegistry::makePedal(row.name);
    ASSERT_NE(pedal, nullptr);
    EXPECT_EQ(pedal->displayName(), row.name);
    EXPECT_EQ(pedal->summary(), row.summary);
    EXPECT_EQ(PedalRegistry::summary(row.name), row.summary);
    EXPECT_EQ(pedal->channelKind(), row.channelKind);
    EXPECT_EQ(pedal->showsMixControl(), row.showsMix);
    // Exact equality: a 0.4 that had passed through a float would no longer match the row's
    // double.
    EXPECT_EQ(pedal->mix(), row.initialMix);
    EXPECT_EQ(pedal->widthUnits(), 1);
    expectEffectKnobs(*pedal, row.knobs);
    EXPECT_EQ(ownParameters(*pedal), row.initial);
    expectSyncable(*pedal, row.syncable, TempoSyncableParam::Kind::time);
    // Controls the table has no column for must be absent, so a kind that gains one fails here
    // until the table covers it.
    EXPECT_TRUE(pedal->effectSwitches().empty());
    EXPECT_TRUE(pedal->effectSliders().empty());
    EXPECT_TRUE(pedal->effectSelectors().empty());
    EXPECT_TRUE(pedal->advancedKnobs().empty());
    EXPECT_TRUE(pedal->effectTransportButtons().empty());

    const std::vector<PedalButton> buttons = pedal->effectButtons();
    // Must stop the test on failure, since indexing an empty vector is undefined.
    ASSERT_EQ(buttons.size(), 1u);
    const PedalButton& button = buttons[0];
    EXPECT_EQ(button.label, row.button);
    EXPECT_EQ(button.style, PedalButton::Style::momentary);
    EXPECT_EQ(button.node, nullptr);
    // Compares pointers: the light must be the pedal's own parameter node, not another node with
    // an equal value.
    EXPECT_EQ(button.indicator, parameterNode(*pedal, row.indicator));
    ASSERT_TRUE(button.dynamicLabel);
    ASSERT_TRUE(button.action);
    EXPECT_EQ(button.dynamicLabel(), row.button);
    EXPECT_FALSE(button.isLit());

    // The press engages it: the label and the light change, the transport's
    // name does not.
    auto* transport = dynamic_cast<MIDITransportPedal*>(pedal.get());
    // The raw pointer owns nothing and dangles once the pedal is reset, so it is used only before
    // that.
    ASSERT_NE(transport, nullptr);
    button.press();
    EXPECT_EQ(button.dynamicLabel(), row.engagedLabel);
    EXPECT_TRUE(button.isLit());
    EXPECT_EQ(transport->midiTransportName(), row.button);
    // Undoes the press by the other route, showing that button and transport toggle one shared
    // state.
    transport->toggleMIDITransport();
    EXPECT_EQ(button.dynamicLabel(), row.button);
    EXPECT_FALSE(button.isLit());

    // Once the pedal is gone the button does nothing and reads as at rest.
    const std::shared_ptr<brellin::UIParamNode> light = button.indicator;
    // Engaged again so the checks after the reset can tell the cases apart: for FreezVerb, a
    // button still reading the old state would say "Release" instead of "Freeze".
    button.press();
    ASSERT_TRUE(button.isLit());
    const std::vector<PedalButton> orphaned = pedal->effectButtons();
    const std::weak_ptr<Pedal> gone = pedal;
    pedal.reset();
    // Proves that the buttons hold no owning reference; one that did would keep the pedal alive
    // and leave nothing orphaned to test.
    ASSERT_TRUE(gone.expired());
    EXPECT_EQ(orphaned[0].dynamicLabel(), row.button);
    orphaned[0].press();
    // `light` shares ownership of the node, so it can be read after the pedal is gone. A press
    // that still toggled would have taken it from 1.0 to 0.0.
    EXPECT_EQ(light->value(), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Freeze, FreezeKindTest, ::testing::ValuesIn(kindRows),
                         [](const ::testing::TestParamInfo<KindRow>& info) { return kindTestName(info.param.name); });

}  // namespace
}  // namespace fuzzmoor::test
