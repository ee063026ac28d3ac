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
#include "tests/BrellinFuzzmoor/Support/PedalKindTable.h"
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

const PedalSwitchRow safety{"Safety", {"Off", "On"}, {0.0, 1.0}, 0.0, false};

std::vector<PedalControlRow> eqSliders() {
    std::vector<PedalControlRow> rows;
    for (const char* label : {"80", "240", "750", "2.2k", "6.5k", "Gain"}) rows.push_back({label, -12.0, 12.0, 0.0});
    return rows;
}

const std::vector<PedalKindRow>& kinds() {
    static const std::vector<PedalKindRow> rows = {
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

class DynamicsKindTest : public testing::TestWithParam<PedalKindRow> {};

TEST_P(DynamicsKindTest, ShowsItsNameTextControlsInOrderAndTheBaseDefaults) { expectKindShows(GetParam()); }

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

INSTANTIATE_TEST_SUITE_P(DynamicsFamily, DynamicsKindTest, testing::ValuesIn(kinds()), kindTestName);

}  // namespace
}  // namespace fuzzmoor::test
