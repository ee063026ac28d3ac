// What each dynamics kind shows the player, against one table: name, text,
// every control list with its labels, ranges, order and first values, the
// switches' options and flags, and the base's defaults they keep; and each
// kind's wet graph, the same whole or cut into segments, pulled without
// allocating.
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalControls.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "tests/BrellinFuzzmoor/Support/PedalGraphChecks.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace fuzzmoor::test {
namespace {

struct ControlRow {
    std::string label;
    double lower;
    double upper;
    double initial;
};

struct SwitchRow {
    std::string label;
    std::vector<std::string> titles;
    std::vector<double> values;
    double initial;
    bool rebuildsOnChange;
};

struct KindRow {
    std::string type;
    std::string summary;
    std::vector<ControlRow> knobs;
    std::vector<ControlRow> advancedKnobs;
    std::vector<ControlRow> sliders;
    std::vector<SwitchRow> switches;
};

void PrintTo(const KindRow& row, std::ostream* os) { *os << row.type; }

const SwitchRow safety{"Safety", {"Off", "On"}, {0.0, 1.0}, 0.0, false};

std::vector<ControlRow> eqSliders() {
    std::vector<ControlRow> rows;
    for (const char* label : {"80", "240", "750", "2.2k", "6.5k", "Gain"}) rows.push_back({label, -12.0, 12.0, 0.0});
    return rows;
}

const std::vector<KindRow>& kinds() {
    static const std::vector<KindRow> rows = {
        {"Compressor",
         "Feed-forward compressor that evens out dynamics, with a pre-gain input stage.",
         {{"Input", -12.0, 24.0, 0.0}, {"Threshold", -40.0, 0.0, -12.0}, {"Ratio", 1.0, 20.0, 4.0}},
         {},
         {},
         {safety}},
        {"Sustainer",
         "Compressor tuned for long, even sustain \u2014 one knob to make notes bloom and hold.",
         {{"Sustain", 0.0, 10.0, 5.0}, {"Tone", 800.0, 8000.0, 6000.0}},
         {},
         {},
         {safety}},
        {"Limiter",
         "Brick-wall limiter with an input boost to push level safely to the ceiling.",
         {{"Boost", 1.0, 12.0, 1.0}, {"Ceiling", 0.1, 1.0, 0.95}, {"Release", 0.01, 0.5, 0.05}},
         {},
         {},
         {}},
        {"Noise Gate",
         "Noise gate that silences hiss and hum below a tunable threshold.",
         {{"Threshold", 0.0, 0.2, 0.02}, {"Floor", 0.0, 1.0, 0.0}},
         {{"Attack", 0.001, 0.05, 0.005}, {"Release", 0.01, 0.5, 0.08}},
         {},
         {{"Detector", {"Peak", "RMS"}, {0.0, 1.0}, 1.0, true}}},
        {"Graphic EQ", "Five-band graphic EQ with per-band faders and a master output level.", {}, {}, eqSliders(), {}},
    };
    return rows;
}

template <class Control>
void expectControls(const std::vector<Control>& controls, const std::vector<ControlRow>& rows) {
    ASSERT_EQ(controls.size(), rows.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(rows[k].label);
        EXPECT_EQ(controls[k].label, rows[k].label);
        EXPECT_EQ(controls[k].range, (PedalRange{rows[k].lower, rows[k].upper}));
        ASSERT_NE(controls[k].node, nullptr);
        EXPECT_EQ(controls[k].node->value(), rows[k].initial);
    }
}

class DynamicsKindTest : public testing::TestWithParam<KindRow> {};

TEST_P(DynamicsKindTest, ShowsItsNameTextControlsInOrderAndTheBaseDefaults) {
    const KindRow& row = GetParam();
    const std::shared_ptr<Pedal> pedal = PedalRegistry::makePedal(row.type);
    ASSERT_NE(pedal, nullptr);
    EXPECT_EQ(pedal->displayName(), row.type);
    EXPECT_EQ(pedal->summary(), row.summary);
    {
        SCOPED_TRACE("knobs");
        expectControls(pedal->effectKnobs(), row.knobs);
    }
    {
        SCOPED_TRACE("advanced knobs");
        expectControls(pedal->advancedKnobs(), row.advancedKnobs);
    }
    {
        SCOPED_TRACE("sliders");
        expectControls(pedal->effectSliders(), row.sliders);
    }
    const std::vector<PedalSwitch> switches = pedal->effectSwitches();
    ASSERT_EQ(switches.size(), row.switches.size());
    for (std::size_t k = 0; k < switches.size(); ++k) {
        const SwitchRow& want = row.switches[k];
        SCOPED_TRACE(want.label);
        EXPECT_EQ(switches[k].label, want.label);
        ASSERT_EQ(switches[k].options.size(), want.titles.size());
        for (std::size_t o = 0; o < want.titles.size(); ++o) {
            EXPECT_EQ(switches[k].options[o].title, want.titles[o]);
            EXPECT_EQ(switches[k].options[o].value, want.values[o]);
        }
        EXPECT_EQ(switches[k].node->value(), want.initial);
        EXPECT_EQ(switches[k].rebuildsOnChange, want.rebuildsOnChange);
        EXPECT_FALSE(switches[k].tempoDependent);
    }
    EXPECT_TRUE(pedal->effectSelectors().empty());
    EXPECT_TRUE(pedal->effectButtons().empty());
    EXPECT_EQ(pedal->mix(), 1.0);
    EXPECT_EQ(pedal->channelKind(), PedalChannelKind::mono);
    EXPECT_TRUE(pedal->showsMixControl());
    EXPECT_EQ(pedal->widthUnits(), 1);
    EXPECT_TRUE(pedal->tempoSyncableParams().empty());
}

// A loud swell and a quiet tail, so every compressor, limiter and gate moves.
TEST_P(DynamicsKindTest, ItsWetGraphSplitsAnywhereAndPullsWithoutAllocating) {
    const std::string type = GetParam().type;
    expectWetGraphSplitsAnywhereAndPullsWithoutAllocating(
        [&type](GeneratorHarness& h) {
            std::shared_ptr<Pedal> pedal = PedalRegistry::makePedal(type);
            settleControls(h, *pedal);
            auto dry = std::make_shared<TestSource>(1, [](int, std::int64_t n) {
                const double envelope = n < 700 ? 1.5 * n / 700.0 : 1.5 * std::exp(-(n - 700) / 300.0);
                return envelope * std::sin(0.07 * static_cast<double>(n));
            });
            dry->running = true;
            const brellin::ValidGeneratorInput wet = pedal->effect(dry);
            return std::pair{pedal, wet};
        },
        512);
}

INSTANTIATE_TEST_SUITE_P(DynamicsFamily, DynamicsKindTest, testing::ValuesIn(kinds()),
                         [](const testing::TestParamInfo<KindRow>& info) {
                             std::string name;
                             for (char c : info.param.type)
                                 if (c != ' ') name += c;
                             return name;
                         });

}  // namespace
}  // namespace fuzzmoor::test
