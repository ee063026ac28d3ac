/*
 * Checks that a linear cross-fade weighs its two inputs by straight lines in pan, both sample by
 * sample and at control rate. The gain on A is (1 - pan) / 2 and on B (1 + pan) / 2, with pan held
 * to -1..1, so pan 0.5 gives 0.25 and 0.75. The audio tests pull a fade over two known sequences
 * and compare each sample exactly; the control test follows the ramp to the mixed value.
 */
#include "BrellinSynth/Generators/Mixing/LinearCrossFade.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The two inputs differ in offset and slope, starting at 0.75 and -1.5, so swapped gains or a
// shifted index change the result.
double aAt(std::int64_t i) { return 0.75 - 0.003 * static_cast<double>(i); }
double bAt(std::int64_t i) { return -1.5 + 0.007 * static_cast<double>(i); }
std::shared_ptr<TestSource> sourceA() {
    return std::make_shared<TestSource>(1, [](int, std::int64_t i) { return aAt(i); });
}
std::shared_ptr<TestSource> sourceB() {
    return std::make_shared<TestSource>(1, [](int, std::int64_t i) { return bAt(i); });
}

FUZZMOOR_CONFORMANCE_ROW(LinearCrossFadeAudio) {
    ConformanceRow row;
    row.name = "LinearCrossFade.Audio";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<LinearCrossFade::Audio>(
            LinearCrossFade::Parameters{.inA = sourceA(), .inB = sourceB(), .pan = -0.25});
    };
    row.rateClass = RateClass::audio;
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(LinearCrossFadeControl) {
    ConformanceRow row;
    row.name = "LinearCrossFade.Control";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<LinearCrossFade::Control>(LinearCrossFade::Parameters{.inA = 1.0, .inB = 3.0, .pan = 0.5});
    };
    row.rateClass = RateClass::controlBlockControl;
    return row;
}

struct LinearCase {
    std::string name;
    double pan;
    double gainA;
    double gainB;
};

TEST(LinearCrossFadeAudioTest, ConstantPanWeighsTheInputsByStraightLines) {
    // Pans beyond -1..1 act as the nearer end and NaN acts as +1. The gains are exact binary
    // fractions, which lets the comparison below ask for equality.
    const std::vector<LinearCase> cases{
        {"0", 0.0, 0.5, 0.5},   {"0.5", 0.5, 0.25, 0.75}, {"-1", -1.0, 1.0, 0.0}, {"+1", 1.0, 0.0, 1.0},
        {"NaN", nan, 0.0, 1.0}, {"3", 3.0, 0.0, 1.0},     {"-3", -3.0, 1.0, 0.0},
    };
    for (const LinearCase& c : cases) {
        SCOPED_TRACE("pan " + c.name);
        GeneratorHarness h;
        auto fade = std::make_shared<LinearCrossFade::Audio>(
            LinearCrossFade::Parameters{.inA = sourceA(), .inB = sourceB(), .pan = c.pan});
        const std::vector<double> out = h.pull(fade, {.busOffset = 0, .length = 256}).channel(0);
        for (int i = 0; i < 256; ++i) ASSERT_EQ(out[i], c.gainA * aAt(i) + c.gainB * bAt(i)) << "sample " << i;
    }
}

TEST(LinearCrossFadeAudioTest, GeneratorPanSamplesAndMissingOnesAtHalfAndHalf) {
    GeneratorHarness h;
    auto pan = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i % 2 == 0 ? 0.5 : nan; });
    // From sample 100 on nothing is delivered, and the missing pan reads as 0, the equal mix.
    // Before that, odd samples carry NaN and give B alone.
    pan->returnsAtMost = 100;
    auto fade = std::make_shared<LinearCrossFade::Audio>(
        LinearCrossFade::Parameters{.inA = sourceA(), .inB = sourceB(), .pan = pan, .mul = 2.0});
    const std::vector<double> out = h.pull(fade, {.busOffset = 0, .length = 256}).channel(0);
    for (int i = 0; i < 256; ++i) {
        const double expected = i >= 100     ? 0.5 * aAt(i) + 0.5 * bAt(i)
                                : i % 2 == 0 ? 0.25 * aAt(i) + 0.75 * bAt(i)
                                             : bAt(i);
        ASSERT_EQ(out[i], 2.0 * expected) << "sample " << i;
    }
}

TEST(LinearCrossFadeControlTest, RampsToTheLinearMixWithTheStage) {
    GeneratorHarness h({.controlBlockSize = 64});
    auto fade = std::make_shared<LinearCrossFade::Control>(
        LinearCrossFade::Parameters{.inA = 1.0, .inB = 3.0, .pan = 0.5, .mul = 2.0, .add = 1.0});
    const std::vector<double> out = h.pull(fade, {.busOffset = 0, .length = 128}).channel(0);
    // 0.25 x 1 + 0.75 x 3 = 2.5, staged to 6.
    EXPECT_DOUBLE_EQ(out[0], 6.0 / 64.0);
    // The ramp lands on 6 at the last sample of its 64-sample block. The second block has the same
    // target and stays flat.
    EXPECT_EQ(out[63], 6.0);
    EXPECT_EQ(out[127], 6.0);
    EXPECT_EQ(fade->previousOutputValue(), 6.0);
}

}  // namespace
}  // namespace fuzzmoor::test
