// The filter family's kinds: their catalogue rows, and one table of what each
// kind shows and stores: name, text, controls in order with their ranges,
// initial values and options, mix and face width.
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalControls.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "tests/BrellinFuzzmoor/Support/PedalCatalogue.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace fuzzmoor::test {
namespace {

FUZZMOOR_PEDAL_ROW(Wah) {
    PedalRow row;
    row.type = "Wah";
    return row;
}

FUZZMOOR_PEDAL_ROW(AutoWah) {
    PedalRow row;
    row.type = "Auto-Wah";
    return row;
}

FUZZMOOR_PEDAL_ROW(Volume) {
    PedalRow row;
    row.type = "Volume";
    return row;
}

FUZZMOOR_PEDAL_ROW(Mutant) {
    PedalRow row;
    row.type = "Mutant";
    return row;
}

struct KnobRow {
    std::string label;
    double lower;
    double upper;
    double initial;
};

struct SwitchRow {
    std::string label;
    double initial;
    std::vector<std::pair<std::string, double>> options;
};

struct KindRow {
    std::string type;
    std::string summary;
    std::vector<KnobRow> knobs;
    std::vector<KnobRow> advanced;
    std::vector<SwitchRow> switches;
    int width = 1;
};

void PrintTo(const KindRow& row, std::ostream* os) { *os << row.type; }

const std::vector<KindRow>& kinds() {
    static const std::vector<KindRow> rows = {
        {"Wah",
         "Foot-swept resonant filter — the classic wah voice, driven by pedal position.",
         {{"Position", 0.0, 1.0, 0.5}, {"Resonance", 0.5, 8.0, 3.0}},
         {},
         {}},
        {"Auto-Wah",
         "Touch-sensitive wah that sweeps a resonant filter from your playing dynamics.",
         {{"Sensitivity", 0.0, 4.0, 2.0}, {"Resonance", 0.5, 8.0, 3.0}, {"Range", 500.0, 5000.0, 2400.0}},
         {},
         {}},
        {"Volume", "Foot-controlled volume — sweep from silence to unity gain.", {{"Position", 0.0, 1.0, 1.0}}, {}, {}},
        {"Mutant",
         "Envelope-following auto-wah / funk filter that opens with your picking.",
         {{"Sensitivity", 0.0, 4.0, 1.5}, {"Resonance", 1.0, 12.0, 4.0}},
         {{"Sweep", 1.0, 50.0, 20.0}, {"Attack", 0.001, 0.08, 0.008}, {"Release", 0.02, 0.6, 0.14}},
         {{"Direction", 1.0, {{"Down", 0.0}, {"Up", 1.0}}},
          {"Mode", 1.0, {{"LP", 0.0}, {"BP", 1.0}, {"HP", 2.0}}},
          {"Range", 0.0, {{"Lo", 0.0}, {"Hi", 1.0}}}},
         2},
    };
    return rows;
}

void expectKnobs(const std::vector<PedalKnob>& knobs, const std::vector<KnobRow>& want) {
    ASSERT_EQ(knobs.size(), want.size());
    for (std::size_t k = 0; k < knobs.size(); ++k) {
        SCOPED_TRACE(want[k].label);
        EXPECT_EQ(knobs[k].label, want[k].label);
        EXPECT_EQ(knobs[k].range, (PedalRange{want[k].lower, want[k].upper}));
        ASSERT_NE(knobs[k].node, nullptr);
        EXPECT_EQ(knobs[k].node->value(), want[k].initial);
    }
}

class FilterKindTest : public testing::TestWithParam<KindRow> {};

TEST_P(FilterKindTest, HasItsNameTextControlsInOrderAndTheBaseDefaults) {
    const KindRow& row = GetParam();
    const std::shared_ptr<Pedal> pedal = PedalRegistry::makePedal(row.type);
    ASSERT_NE(pedal, nullptr);
    EXPECT_EQ(pedal->displayName(), row.type);
    EXPECT_EQ(pedal->summary(), row.summary);
    expectKnobs(pedal->effectKnobs(), row.knobs);
    expectKnobs(pedal->advancedKnobs(), row.advanced);

    const std::vector<PedalSwitch> switches = pedal->effectSwitches();
    ASSERT_EQ(switches.size(), row.switches.size());
    for (std::size_t s = 0; s < switches.size(); ++s) {
        SCOPED_TRACE(row.switches[s].label);
        EXPECT_EQ(switches[s].label, row.switches[s].label);
        ASSERT_NE(switches[s].node, nullptr);
        EXPECT_EQ(switches[s].node->value(), row.switches[s].initial);
        ASSERT_EQ(switches[s].options.size(), row.switches[s].options.size());
        for (std::size_t o = 0; o < switches[s].options.size(); ++o) {
            EXPECT_EQ(switches[s].options[o].title, row.switches[s].options[o].first);
            EXPECT_EQ(switches[s].options[o].value, row.switches[s].options[o].second);
        }
        EXPECT_FALSE(switches[s].tempoDependent);
        EXPECT_FALSE(switches[s].rebuildsOnChange);
    }

    EXPECT_EQ(pedal->mix(), 1.0);
    EXPECT_EQ(pedal->bypass(), 0.0);
    EXPECT_EQ(pedal->level(), 1.0);
    EXPECT_TRUE(pedal->effectSliders().empty());
    EXPECT_TRUE(pedal->effectSelectors().empty());
    EXPECT_EQ(pedal->channelKind(), PedalChannelKind::mono);
    EXPECT_TRUE(pedal->showsMixControl());
    EXPECT_EQ(pedal->widthUnits(), row.width);
    EXPECT_TRUE(pedal->tempoSyncableParams().empty());
}

INSTANTIATE_TEST_SUITE_P(FilterFamily, FilterKindTest, testing::ValuesIn(kinds()),
                         [](const testing::TestParamInfo<KindRow>& info) {
                             std::string name;
                             for (char c : info.param.type)
                                 if (c != '-') name += c;
                             return name;
                         });

}  // namespace
}  // namespace fuzzmoor::test
