/*
 * Checks a slew limiter, whose output follows its input but moves by no more than a given rise and
 * fall per step, at audio rate and at control rate. One table of limits in units per step drives
 * both classes, each test scaling the rates to units per second for its class. The audio tests
 * then cover ramps, rates that vary or run short, missing input and blocks at rest, the last
 * against a sample-by-sample loop. The control tests cover the step per compute and the empty
 * pull. State carries over from pull to pull of one limiter, so the order of pulls within a test
 * matters.
 */
#include "BrellinSynth/Generators/Filters/Slew.h"

#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The row holds a factory, not a limiter, so every call of make gives one whose state has not
// started.
FUZZMOOR_CONFORMANCE_ROW(SlewAudio) {
    ConformanceRow row;
    row.name = "Slew.Audio";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<Slew::Audio>(
            Slew::Parameters{.in = TestSource::sine({.frequency = 441.0}), .up = 100.0, .down = 100.0});
    };
    row.rateClass = RateClass::audio;
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(SlewControl) {
    ConformanceRow row;
    row.name = "Slew.Control";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<Slew::Control>(Slew::Parameters{.in = 0.5, .up = 100.0, .down = 100.0});
    };
    row.rateClass = RateClass::blockRateControl;
    return row;
}

// ---- The limit, value by value, at both rates --------------------------------

/// Rates in signal units per step: each class scales them by its own step rate.
struct LimitCase {
    const char* name;
    double up;
    double down;
    std::vector<double> in;
    std::vector<double> out;
};

// GoogleTest finds this overload by argument type and prints the case's name in failures instead
// of its raw bytes.
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

// Finite rates and values are multiples of 0.25, which binary doubles hold exactly, so results can
// be compared with EXPECT_EQ. In the first case the output climbs 0, 0.25, 0.5, 0.75, 1, holds at
// 1, then falls by 0.5 to 0.5 and 0.
const LimitCase limitCases[] = {
    {"rises and falls by its rates", 0.25, 0.5, {0, 1, 1, 1, 1, 1, -1, -1}, {0, 0.25, 0.5, 0.75, 1, 1, 0.5, 0}},
    {"the first value passes however far from 0", 0.25, 0.25, {5, 0, 0}, {5, 4.75, 4.5}},
    {"rise 0 freezes upward moves only", 0.0, 0.25, {0.5, 1, 1, 0}, {0.5, 0.5, 0.5, 0.25}},
    {"fall 0 freezes downward moves only", 0.25, 0.0, {0.5, 0, 0, 1}, {0.5, 0.5, 0.5, 0.75}},
    // With both rates negative both limits apply to a held input: rise wins.
    {"both limits apply: the rise limit wins", -0.25, -0.25, {0, 0, 0}, {0, -0.25, -0.5}},
    {"a negative rise pulls a held input down", -0.25, 0.25, {1, 1, 1}, {1, 0.75, 0.5}},
    {"a NaN rise switches the rise limit off", nan, 0.25, {0, 5, 5, 0}, {0, 5, 5, 4.75}},
    {"a NaN fall switches the fall limit off", 0.25, nan, {0, 1, -5}, {0, 0.25, -5}},
};

class SlewLimitTest : public testing::TestWithParam<LimitCase> {};

// A table entry is one sample here, and the whole row is a single pull.
TEST_P(SlewLimitTest, AudioClassLimitsEachSample) {
    const LimitCase& c = GetParam();
    GeneratorHarness h;
    const std::vector<double> values = c.in;
    auto in = std::make_shared<TestSource>(1, [values](int, std::int64_t i) {
        // The modulo keeps the index inside the table should the source be asked for more samples
        // than the row has.
        return values[static_cast<std::size_t>(i) % values.size()];
    });
    // A rise of 0.25 per sample becomes 12000 units per second at 48000 samples per second.
    auto slew = std::make_shared<Slew::Audio>(Slew::Parameters{.in = in, .up = c.up * 48000.0, .down = c.down * 48000.0});
    const int n = static_cast<int>(c.in.size());
    const std::vector<double> out = h.pull(slew, GeneratorHarness::Segment{.length = n}).channel(0);
    EXPECT_EQ(out, c.out);
}

// A table entry is one compute here, so the row takes as many pulls as it has values, all on the
// same limiter.
TEST_P(SlewLimitTest, ControlClassLimitsEachCompute) {
    const LimitCase& c = GetParam();
    GeneratorHarness h;
    auto in = TestSource::constant(0.0);
    // This is 93.75 steps per second, so a rise of 0.25 per step becomes 23.4375 per second. The
    // pulls below are 64 samples long, yet the expected step stays the same: it does not follow
    // the pull length.
    const double stepsPerSecond = 48000.0 / 512.0;
    auto slew = std::make_shared<Slew::Control>(
        Slew::Parameters{.in = in, .up = c.up * stepsPerSecond, .down = c.down * stepsPerSecond});
    std::vector<double> out;
    for (const double x : c.in) {
        in->scalar = x;
        const std::vector<double> block = h.pull(slew, GeneratorHarness::Segment{.length = 64}).channel(0);
        // The value must be flat across the block. NaN is unequal to itself, so a block of NaN
        // needs the second test to count as flat.
        for (const double y : block) ASSERT_TRUE(y == block[0] || (std::isnan(y) && std::isnan(block[0])));
        out.push_back(block[0]);
    }
    EXPECT_EQ(out, c.out);
}

INSTANTIATE_TEST_SUITE_P(Cases, SlewLimitTest, testing::ValuesIn(limitCases));

// ---- Audio rate --------------------------------------------------------------

TEST(SlewAudioTest, AStepRisesAndFallsBy1Over480PerSampleAt100PerSecond) {
    GeneratorHarness h;
    // Sample 0 must be 0, because the first value passes unlimited: a step already at 1 there
    // would leave no ramp to measure.
    auto in = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i >= 1 && i < 1000 ? 1.0 : 0.0; });
    // The index has to count on across the four pulls, since the fall at sample 1000 lies in the
    // second block.
    in->running = true;
    auto slew = std::make_shared<Slew::Audio>(Slew::Parameters{.in = in, .up = 100.0, .down = 100.0, .mul = 2.0, .add = 1.0});
    std::vector<double> out;
    for (const auto& p : h.pull(slew, std::vector<GeneratorHarness::Segment>(4, {.length = 512})))
        out.insert(out.end(), p.channel(0).begin(), p.channel(0).end());
    for (double& y : out) y = (y - 1.0) / 2.0;  // undo mul/add, which runs after the state

    EXPECT_EQ(out[0], 0.0);
    // The loop stops before 480, where accumulated rounding may leave the sum just short of 1 or
    // let it arrive; sample 482 is past that doubt.
    for (int n = 1; n <= 479; ++n) ASSERT_NEAR(out[n], n / 480.0, 1e-12) << "sample " << n;
    EXPECT_EQ(out[482], 1.0);  // the step is reached exactly, not approached
    EXPECT_EQ(out[999], 1.0);
    // Sample 1000 is already one step down, hence n - 999: it reads 1 - 1/480, and sample 1478
    // reads 1/480.
    for (int n = 1000; n <= 1000 + 478; ++n) ASSERT_NEAR(out[n], 1.0 - (n - 999) / 480.0, 1e-12) << "sample " << n;
    EXPECT_EQ(out[1000 + 482], 0.0);
    // The state is held before mul and add; with them the resting output would be 1, not 0.
    EXPECT_EQ(slew->state(), 0.0);
}

TEST(SlewAudioTest, ARateGeneratorShorterThanTheBlockFreezesTheRest) {
    GeneratorHarness h;
    auto in = TestSource::line({0.0}, 1.0);  // running on: always above the limit
    in->running = true;
    auto up = TestSource::constant(0.25 * 48000.0);
    up->returnsAtMost = 3;
    auto slew = std::make_shared<Slew::Audio>(Slew::Parameters{.in = in, .up = up, .down = 0.25 * 48000.0});
    const std::vector<double> out = h.pull(slew, GeneratorHarness::Segment{.length = 8}).channel(0);
    // Sample 0 passes as the first value, samples 1 and 2 rise by 0.25, and from sample 3 on the
    // missing rates count as 0.
    EXPECT_EQ(out, (std::vector<double>{0, 0.25, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5}));

    // Without a channel the rate is 0 throughout: the next block holds.
    up->returns = TestSource::Returns::noChannel;
    EXPECT_EQ(h.pull(slew, GeneratorHarness::Segment{.length = 4}).channel(0), (std::vector<double>(4, 0.5)));
}

TEST(SlewAudioTest, RateGeneratorsActPerSample) {
    GeneratorHarness h;
    auto in = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i == 0 ? 0.0 : (i < 4 ? 10.0 : -10.0); });
    auto up = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return 48000.0 * static_cast<double>(i); });
    auto down = std::make_shared<TestSource>(1, [](int, std::int64_t) { return 48000.0; });
    auto slew = std::make_shared<Slew::Audio>(Slew::Parameters{.in = in, .up = up, .down = down});
    // The rise at sample i is i units, giving 0 + 1 + 2 + 3 = 6 at sample 3; the fall of 1 per
    // sample then gives 5 and 4.
    EXPECT_EQ(h.pull(slew, GeneratorHarness::Segment{.length = 6}).channel(0), (std::vector<double>{0, 1, 3, 6, 5, 4}));
}

TEST(SlewAudioTest, MissingInputSamplesReadAsZero) {
    GeneratorHarness h;
    auto in = TestSource::constant(1.0);
    in->returnsAtMost = 2;
    auto slew = std::make_shared<Slew::Audio>(Slew::Parameters{.in = in, .up = 12000.0, .down = 12000.0});
    // Two samples of 1 arrive, then the input counts as 0 and the output falls by 12000 / 48000 =
    // 0.25 per sample.
    EXPECT_EQ(h.pull(slew, GeneratorHarness::Segment{.length = 5}).channel(0), (std::vector<double>{1, 1, 0.75, 0.5, 0.25}));

    // A fresh limiter fed an input without a channel starts from 0.
    in->returns = TestSource::Returns::noChannel;
    auto fresh = std::make_shared<Slew::Audio>(Slew::Parameters{.in = in, .up = 12000.0, .down = 12000.0});
    EXPECT_EQ(h.pull(fresh, GeneratorHarness::Segment{.length = 3}).channel(0), (std::vector<double>(3, 0.0)));
    EXPECT_TRUE(fresh->started());
}

TEST(SlewAudioTest, ABlockAtRestGivesWhatTheSampleBySampleLimitGivesBitForBit) {
    // A pedal's bypass limiter sits at rest nearly always, and a block at rest
    // is passed through whole; every case here must come out as the limit
    // taken sample by sample would give it, signs of zero included.
    struct Case {
        const char* name;
        double up, down;                                  // per sample
        std::function<double(std::int64_t)> in;          // over two blocks of 512
        int returnsAtMost = 512;                          // the input's pull length
    };
    // Equality alone can't decide that a block is at rest: +0 equals -0 although the output must
    // take the new sign, and a negative rise moves the output while the input is held.
    const Case cases[] = {
        {"held at 0.5", 0.25, 0.25, [](std::int64_t) { return 0.5; }},
        {"+0 then -0", 0.25, 0.25, [](std::int64_t n) { return n < 512 ? 0.0 : -0.0; }},
        {"at rest, then a step at sample 300 of the second block", 0.001, 0.001,
         [](std::int64_t n) { return n < 812 ? 0.25 : 1.0; }},
        {"one sample away in the middle of a held block", 0.001, 0.001,
         [](std::int64_t n) { return n == 701 ? 0.75 : 0.5; }},
        {"-0 late in a block held at +0", 0.25, 0.25, [](std::int64_t n) { return n == 1021 ? -0.0 : 0.0; }},
        {"a negative rise moves a held input", -0.001, 0.25, [](std::int64_t) { return 0.5; }},
        {"rates of 0 hold a held input", 0.0, 0.0, [](std::int64_t) { return -0.75; }},
        {"a short pull at 0 stays at rest", 0.01, 0.01, [](std::int64_t) { return 0.0; }, 100},
        {"a short pull away from 0 falls", 0.01, 0.01, [](std::int64_t) { return 1.0; }, 100},
        {"NaN is never at rest", 0.25, 0.25, [](std::int64_t n) { return n < 700 ? nan : 0.5; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeneratorHarness h;
        auto in = std::make_shared<TestSource>(1, [&c](int, std::int64_t n) { return c.in(n); });
        in->running = true;
        in->returnsAtMost = c.returnsAtMost;
        auto slew = std::make_shared<Slew::Audio>(Slew::Parameters{.in = in, .up = c.up * 48000.0, .down = c.down * 48000.0});
        std::vector<double> out;
        for (const auto& pull : h.pull(slew, std::vector<GeneratorHarness::Segment>(2, {.length = 512})))
            out.insert(out.end(), pull.channel(0).begin(), pull.channel(0).end());

        double s = 0.0;
        for (std::int64_t n = 0; n < 1024; ++n) {
            // Samples past the pull length read as 0, so with 100 the input is 0 from 100 to 511
            // and again from 612 to 1023.
            const double x = n % 512 < c.returnsAtMost ? c.in(n) : 0.0;
            // The rise is tested first and so wins when both limits apply. Within the limits the
            // state takes x itself, sign of zero included. With a NaN state both comparisons are
            // false, so the first 0.5 after the NaN stretch passes at once.
            s = n == 0 ? x : (x > s + c.up ? s + c.up : (x < s - c.down ? s - c.down : x));
            const double y = out[static_cast<std::size_t>(n)];
            // The sign bit is compared separately because == treats +0 and -0 as equal.
            ASSERT_TRUE((std::isnan(s) && std::isnan(y)) || (s == y && std::signbit(s) == std::signbit(y)))
                << "sample " << n << ": " << y << " where the limit gives " << s;
        }
    }
}

// ---- Control rate ------------------------------------------------------------

TEST(SlewControlTest, At93point75PerSecondRises1PerComputeWhateverItsLength) {
    // Other engines and pull lengths: SmootherPullTests.
    GeneratorHarness h({.controlBlockSize = 64});
    auto in = TestSource::constant(0.0);
    in->scalar = 0.0;
    auto slew = std::make_shared<Slew::Control>(Slew::Parameters{.in = in, .up = 93.75, .down = 93.75, .mul = 2.0, .add = 1.0});
    EXPECT_EQ(h.pull(slew, GeneratorHarness::Segment{.length = 512}).channel(0), std::vector<double>(512, 1.0));
    // The target of 10 stays out of reach for all four computes, so each takes a full step: states
    // 1 to 4, outputs 3, 5, 7 and 9.
    in->scalar = 10.0;
    int k = 0;
    for (const int length : {512, 64, 1, 300}) {
        ++k;
        const std::vector<double> out = h.pull(slew, GeneratorHarness::Segment{.length = length}).channel(0);
        ASSERT_EQ(out, std::vector<double>(static_cast<std::size_t>(length), 2.0 * k + 1.0)) << "compute " << k;
        EXPECT_EQ(slew->previousOutputValue(), 2.0 * k + 1.0);
        EXPECT_EQ(slew->state(), k);
    }
    EXPECT_EQ(in->computes, 0) << "the input is read by its scalar value";
}

TEST(SlewControlTest, PullOfNoSamplesStepsNothing) {
    GeneratorHarness h;
    auto slew = std::make_shared<Slew::Control>(Slew::Parameters{.in = 3.0, .up = 1.0, .down = 1.0});
    h.beginSegment({.length = 0});
    slew->calculatedSamples(h.graph(), 0);
    EXPECT_FALSE(slew->started());
    EXPECT_EQ(slew->previousOutputValue(), 0.0);
    // The first value still passes whole after the empty pull. A limiter already started from 0
    // would rise only 1 / 93.75, about 0.0107.
    EXPECT_EQ(h.pull(slew, GeneratorHarness::Segment{.length = 2}).channel(0), (std::vector<double>{3.0, 3.0}));
}

}  // namespace
}  // namespace fuzzmoor::test
