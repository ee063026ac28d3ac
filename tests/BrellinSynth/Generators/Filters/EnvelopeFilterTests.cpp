/*
 * Checks the envelope filter against values worked out independently: the corner and damping its
 * settings give, the follower that moves the corner, and the output of the audio and control
 * classes. Parameters come from one of two helpers, typical for a moderate sweep and with for the
 * settings table, and each test then replaces what it is about. Filters are pulled through a
 * GeneratorHarness. A filter and a running source carry state from one pull to the next, so the
 * order and lengths of pulls are part of what is tested. Two conformance rows also supply makers
 * for both classes.
 */
#include "BrellinSynth/Generators/Filters/EnvelopeFilter.h"

#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The shared starting point: both times are non-zero and the corner can move over 120 to 2400 Hz,
// so follower and sweep both take part. Tests overwrite single fields of the returned value, so
// changing a number here reaches the conformance rows and several tests at once.
EnvelopeFilter::Parameters typical(ValidGeneratorInput input) {
    return {.input = input,
            .mode = EnvelopeFilterMode::bandpass,
            .direction = EnvelopeFilterSweep::up,
            .sensitivity = 1.5,
            .peak = 4.0,
            .freqLo = 120.0,
            .freqHi = 2400.0,
            .attackTime = 0.008,
            .releaseTime = 0.14};
}

FUZZMOOR_CONFORMANCE_ROW(EnvelopeFilterAudio) {
    ConformanceRow row;
    row.name = "EnvelopeFilter.Audio";
    // Builds a new filter and a new source on each call, so no state passes between two uses of
    // the row.
    row.make = [](GeneratorHarness&) {
        return std::make_shared<EnvelopeFilter::Audio>(typical(TestSource::sine({.frequency = 441.0})));
    };
    return row;
}

FUZZMOOR_CONFORMANCE_ROW(EnvelopeFilterControl) {
    ConformanceRow row;
    row.name = "EnvelopeFilter.Control";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<EnvelopeFilter::Control>(typical(TestSource::sine({.frequency = 441.0})));
    };
    // The audio row leaves the rate class at its default; this class ramps over each block and has
    // to be declared as block-rate control.
    row.rateClass = RateClass::blockRateControl;
    return row;
}

// Pulls one segment and returns its first channel. Nothing is reset here: calling it again with
// the same harness and generator goes on from the state the last call left, which the follower and
// ramp tests depend on.
std::vector<double> pullOnce(GeneratorHarness& h, const std::shared_ptr<Generator>& g, int count = 512) {
    return h.pull(g, GeneratorHarness::Segment{.length = count}).channel(0);
}

// The expected frequency coefficient, 2 sin(pi f / 48000) limited to 1. The limit is met at 8000
// Hz, where the sine is sin(pi / 6) = 0.5. The rate is written in, so the expectations hold only
// for a harness running at 48000 Hz.
double coefficient(double corner) { return std::min(2.0 * std::sin(std::numbers::pi * corner / 48000.0), 1.0); }

// One row of the settings table: the parameters to try, and the two numbers the filter is expected
// to derive from them.
struct SettingCase {
    std::string name;
    EnvelopeFilter::Parameters parameters;  ///< input and mode are the test's
    /// The constant input.
    double x;
    /// What the first sample's corner makes of the frequency coefficient.
    double coefficient;
    /// The damping, 1 / Q.
    double damping;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failure messages
// instead of the struct's raw bytes.
void PrintTo(const SettingCase& c, std::ostream* os) { *os << c.name; }

// The input of 0.0 only fills the field until the test puts in the row's constant. The default
// times do not matter to rows with sensitivity 0, whose level stays at 0; rows that need the level
// at the first sample pass an attack of 0.
EnvelopeFilter::Parameters with(double sensitivity, double peak, double lo, double hi, EnvelopeFilterSweep direction,
                                double attack = 0.01, double release = 0.1) {
    return {.input = 0.0,
            .direction = direction,
            .sensitivity = sensitivity,
            .peak = peak,
            .freqLo = lo,
            .freqHi = hi,
            .attackTime = attack,
            .releaseTime = release};
}

constexpr auto up = EnvelopeFilterSweep::up;
constexpr auto down = EnvelopeFilterSweep::down;

// The limits apply before the sweep: with 1000 and 500 Hz the upper corner is raised to 1000, so
// even a down sweep rests there. In the AttackZero rows the level is 1.0 * 0.5 = 0.5, and 200 *
// (3200 / 200)^0.5 = 800 Hz; downwards, 3200 * (200 / 3200)^0.5 is 800 Hz too. In the Loud rows
// 4.0 * 0.5 = 2 is limited to 1, which reaches the far end of the range.
std::vector<SettingCase> settingCases() {
    return {
        // Sensitivity 0 (and NaN) hold the rest corner under a loud input.
        {"UpRestsAtFreqLo", with(0.0, 4.0, 200.0, 2000.0, up), 1.0, coefficient(200.0), 0.25},
        {"DownRestsAtFreqHi", with(0.0, 4.0, 200.0, 2000.0, down), 1.0, coefficient(2000.0), 0.25},
        {"NanSensitivityRests", with(nan, 4.0, 200.0, 2000.0, up), 1.0, coefficient(200.0), 0.25},
        {"PeakBelowOneActsAsOne", with(0.0, 0.5, 200.0, 2000.0, up), 1.0, coefficient(200.0), 1.0},
        {"PeakZeroActsAsOne", with(0.0, 0.0, 200.0, 2000.0, up), 1.0, coefficient(200.0), 1.0},
        {"PeakNanActsAsOne", with(0.0, nan, 200.0, 2000.0, up), 1.0, coefficient(200.0), 1.0},
        {"PeakTenDampsByATenth", with(0.0, 10.0, 200.0, 2000.0, up), 1.0, coefficient(200.0), 0.1},
        {"FreqHiBelowFreqLoCollapses", with(0.0, 1.0, 1000.0, 500.0, down), 1.0, coefficient(1000.0), 1.0},
        {"FreqLoRaisedToAThousandthOfAHertz", with(0.0, 1.0, 1e-6, 2000.0, up), 1.0, coefficient(0.001), 1.0},
        {"NegativeFreqLoRaised", with(0.0, 1.0, -5.0, 2000.0, up), 1.0, coefficient(0.001), 1.0},
        {"FreqLoLimitedToHalfTheRate", with(0.0, 1.0, 30000.0, 40000.0, up), 1.0, 1.0, 1.0},
        {"FreqHiLimitedToHalfTheRate", with(0.0, 1.0, 100.0, 30000.0, down), 1.0, coefficient(24000.0), 1.0},
        {"ACornerOf8000HzReachesTheCeiling", with(0.0, 1.0, 8000.0, 10000.0, up), 1.0, 1.0, 1.0},
        {"ACornerAbove8000HzGivesOne", with(0.0, 1.0, 9000.0, 10000.0, up), 1.0, 1.0, 1.0},
        // Attack 0 takes the rectified input at once: e = 0.5, halfway up
        // the exponential sweep.
        {"AttackZeroJumpsAtOnce", with(1.0, 4.0, 200.0, 3200.0, up, 0.0), 0.5, coefficient(800.0), 0.25},
        {"AttackZeroDownSweep", with(1.0, 4.0, 200.0, 3200.0, down, 0.0), -0.5, coefficient(800.0), 0.25},
        // Loud: the level limited to 1 holds the far end.
        {"LoudHoldsFreqHiUp", with(4.0, 4.0, 200.0, 3200.0, up, 0.0), 0.5, coefficient(3200.0), 0.25},
        {"LoudHoldsFreqLoDown", with(4.0, 4.0, 200.0, 3200.0, down, 0.0), 0.5, coefficient(200.0), 0.25},
    };
}

class EnvelopeFilterSettingTest : public testing::TestWithParam<SettingCase> {};

// From rest with a constant x, the band-pass's first sample is x F and the
// high-pass's second x (1 - F^2 - q F), where F is the first sample's
// coefficient: the corner and the damping the filter took from its settings.
TEST_P(EnvelopeFilterSettingTest, TheFirstSamplesShowTheCornerAndTheDamping) {
    const SettingCase& c = GetParam();
    GeneratorHarness h;
    // Each call makes a new filter with its own source, so the band-pass and the high-pass both
    // start from rest. The copy of the parameters leaves the table row unchanged.
    const auto make = [&c](EnvelopeFilterMode mode) {
        EnvelopeFilter::Parameters p = c.parameters;
        p.input = TestSource::constant(c.x);
        p.mode = mode;
        return std::make_shared<EnvelopeFilter::Audio>(p);
    };
    const std::vector<double> band = pullOnce(h, make(EnvelopeFilterMode::bandpass), 2);
    const std::vector<double> high = pullOnce(h, make(EnvelopeFilterMode::highpass), 2);
    // The tolerance is relative because the coefficients span many decades: 0.001 Hz gives about
    // 1.3e-7, where a fixed 1e-13 would be a loose check. Dividing by x also removes the sign of
    // the row with input -0.5.
    EXPECT_NEAR(band[0] / c.x, c.coefficient, 1e-13 * c.coefficient);
    // The measured coefficient goes into the damping check, so a small error in the corner is not
    // counted again as an error in the damping. With F = 1 and q = 1 the expected second sample is
    // 1 - 1 - 1 = -1.
    const double f = band[0] / c.x;
    EXPECT_NEAR(high[1] / c.x, 1.0 - f * f - c.damping * f, 1e-14);
}

// The row's name becomes the end of the test's name, so it has to be unique in the table and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, EnvelopeFilterSettingTest, testing::ValuesIn(settingCases()),
                         [](const testing::TestParamInfo<SettingCase>& info) { return info.param.name; });

TEST(EnvelopeFilterTest, SilenceGivesExactZerosInEveryModeAndDirection) {
    for (const auto mode : {EnvelopeFilterMode::lowpass, EnvelopeFilterMode::bandpass, EnvelopeFilterMode::highpass})
        for (const auto direction : {up, down}) {
            GeneratorHarness h;
            EnvelopeFilter::Parameters p = typical(TestSource::constant(0.0));
            p.mode = mode;
            p.direction = direction;
            auto filter = std::make_shared<EnvelopeFilter::Audio>(p);
            // An exact comparison: a residue of any size, even a denormal one, would fail.
            EXPECT_EQ(pullOnce(h, filter), std::vector<double>(512, 0.0));
            EXPECT_EQ(filter->envelope(), 0.0);
        }
}

// The follower's two times: 0 follows at once either way; otherwise the
// step takes exp(-1 / (time fs)) of the old value.
TEST(EnvelopeFilterTest, TheFollowerRisesAndFallsByItsTimes) {
    struct Times {
        double attack;
        double release;
    };
    // The second pair uses an attack a hundred times shorter than the release, so swapping the two
    // times would show.
    for (const Times t : {Times{0.0, 0.0}, Times{0.001, 0.1}}) {
        SCOPED_TRACE(testing::Message() << "attack " << t.attack << ", release " << t.release);
        // The negative sample shows that the follower rectifies: |-0.8| * 1.25 brings the level to
        // 1, so the rise can be compared with 1 - coef directly. The second pull must read the
        // zero that follows, or there would be no fall to measure.
        auto in = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i == 0 ? -0.8 : 0.0; });
        in->running = true;
        EnvelopeFilter::Parameters p = typical(in);
        p.sensitivity = 1.25;
        p.attackTime = t.attack;
        p.releaseTime = t.release;
        GeneratorHarness h;
        auto filter = std::make_shared<EnvelopeFilter::Audio>(p);
        // Time 0 is handled apart because it would divide by zero; a coefficient of 0 keeps
        // nothing of the old value. For 0.001 s it is exp(-1 / 48), about 0.9794, so one sample
        // raises the envelope to about 0.0206.
        const auto coef = [](double time) { return time > 0.0 ? std::exp(-1.0 / (time * 48000.0)) : 0.0; };
        pullOnce(h, filter, 1);
        const double risen = 1.0 - coef(t.attack);
        EXPECT_EQ(filter->envelope(), risen);
        pullOnce(h, filter, 1);
        EXPECT_EQ(filter->envelope(), coef(t.release) * risen);
    }
}

// The control class runs the filter over every sample and ramps from the
// last value it reached to the new one.
TEST(EnvelopeFilterTest, TheControlClassRampsToTheLastValueOfEachPull) {
    // Each filter gets its own running source, so both read the same signal from sample 0 although
    // they are pulled separately.
    const auto source = [] {
        auto s = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return std::sin(0.05 * static_cast<double>(i)); });
        s->running = true;
        return s;
    };
    GeneratorHarness h;
    auto audio = std::make_shared<EnvelopeFilter::Audio>(typical(source()));
    EnvelopeFilter::Parameters p = typical(source());
    // Only the control filter has the output stage; the audio filter gives the bare values that
    // the ramp is worked out from.
    p.mul = 2.0;
    p.add = 0.25;
    auto control = std::make_shared<EnvelopeFilter::Control>(p);
    double from = 0.0;
    for (const int count : {64, 0, 100}) {
        if (count == 0) {
            // A pull of no sample moves nothing: the next ramp goes on from
            // where the last one ended, the stage notwithstanding.
            const double target = control->rampTarget();
            const double value = control->previousOutputValue();
            // Calls the generator directly with a count of 0 rather than through pullOnce, then
            // compares both stored values with those read just before.
            h.beginSegment({.busOffset = 0, .length = 0});
            control->calculatedSamples(h.graph(), 0);
            EXPECT_EQ(control->rampTarget(), target);
            EXPECT_EQ(control->previousOutputValue(), value);
            continue;
        }
        const std::vector<double> a = pullOnce(h, audio, count);
        const std::vector<double> c = pullOnce(h, control, count);
        const double to = a.back();
        // The ramp reaches its target on the last sample, not one after it: with 64 samples the
        // first stands 1/64 of the way and the sample at j = 63 is the target itself.
        for (int j = 0; j < count; ++j)
            ASSERT_NEAR(c[j], (from + (j + 1) * (to - from) / count) * 2.0 + 0.25, 1e-15) << "sample " << j;
        // The ramp target is kept before mul and add, the previous output value after them; hence
        // the different right-hand sides.
        EXPECT_EQ(control->rampTarget(), to);
        EXPECT_EQ(control->previousOutputValue(), c.back());
        from = to;
    }
}

// Every mode and direction works through a plucked-like burst and back to
// silence without allocating; a split block gives the bits of a whole one.
TEST(EnvelopeFilterTest, SplitBlocksGiveTheBitsOfWholeOnesWithoutAllocating) {
    const auto burst = [] {
        auto s = std::make_shared<TestSource>(1, [](int, std::int64_t i) {
            return std::exp(-0.002 * static_cast<double>(i)) * std::sin(0.07 * static_cast<double>(i));
        });
        s->running = true;
        return s;
    };
    // The two lists run in parallel: entry k of each has the same mode and direction but its own
    // source, so pulling one does not advance the other.
    std::vector<std::shared_ptr<Generator>> whole;
    std::vector<std::shared_ptr<Generator>> split;
    for (const auto mode : {EnvelopeFilterMode::lowpass, EnvelopeFilterMode::bandpass, EnvelopeFilterMode::highpass})
        for (const auto direction : {up, down}) {
            EnvelopeFilter::Parameters p = typical(0.0);
            p.mode = mode;
            p.direction = direction;
            p.input = burst();
            whole.push_back(std::make_shared<EnvelopeFilter::Audio>(p));
            p.input = burst();
            split.push_back(std::make_shared<EnvelopeFilter::Audio>(p));
        }
    for (std::size_t k = 0; k < whole.size(); ++k) {
        GeneratorHarness h;
        const std::vector<double> a = pullOnce(h, whole[k]);
        std::vector<double> b;
        for (const auto& segment : GeneratorHarness::splitBlock(512, {1, 200})) {
            const auto pulled = h.pull(split[k], segment);
            b.insert(b.end(), pulled.channel(0).begin(), pulled.channel(0).end());
        }
        EXPECT_EQ(a, b) << "filter " << k;
    }

    GeneratorHarness h;
    // The segments are made before the guard starts, because building the list may itself
    // allocate. The filters in whole have already run 512 samples, so the guarded pulls carry on
    // down the burst's decay.
    const auto segments = GeneratorHarness::variedSegments();
    AllocationGuard guard;
    h.pullRoots(whole, segments);
}

}  // namespace
}  // namespace fuzzmoor::test
