/*
 * Tests the comb and allpass filters, which share a delay ring, the ways of reading between its
 * samples, and a feedback gain derived from delay and decay time. Both are built through helpers
 * with the same argument order. Feeding an impulse or a known signal lets the output be predicted
 * in closed form: a decay time of 0 removes feedback and exposes the delayed reading alone, while
 * a nonzero one adds the echoes. The gain can be read back after rendering, so the expected echoes
 * use the filter's own value. Further tests cover the delay limits, input that runs short, and
 * split or allocation-free pulls.
 */
#include "BrellinSynth/Generators/Delays/AllpassFilter.h"
#include "BrellinSynth/Generators/Delays/CombFilter.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/SpectrumPeaks.h"
#include "tests/support/TestSignals.h"
#include "tests/support/GeneratorChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double rate = 48000.0;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// The filters take their delays in seconds; tests think in samples and convert here.
double seconds(double samples) { return samples / rate; }

// Zero before the start, so x(n - d) is also right for the first d outputs, when the ring is still
// empty. The offset of 0.25 keeps the signal from being symmetric about zero.
double x(std::int64_t n) { return n < 0 ? 0.0 : 0.5 * std::sin(0.37 * static_cast<double>(n)) + 0.25; }
std::shared_ptr<TestSource> signal() {
    auto source = std::make_shared<TestSource>(1, [](int, std::int64_t n) { return x(n); });
    // The index has to run on across blocks, because tests compare the output with x() over
    // several of them.
    source->running = true;
    return source;
}

// The default maximum of 0.05 s is 2400 samples; a longer delay is clamped, so tests of longer
// ones must raise it. The rate is passed explicitly and has to agree with the one seconds()
// divides by.
std::shared_ptr<CombFilter::Audio> comb(ValidGeneratorInput input, ValidGeneratorInput delay, ValidGeneratorInput decay,
                                        DelayInterpolation interpolation, double maxDelay = 0.05) {
    return std::make_shared<CombFilter::Audio>(CombFilter::Parameters{.input = std::move(input),
                                                                      .maxDelay = maxDelay,
                                                                      .delay = std::move(delay),
                                                                      .decayTime = std::move(decay),
                                                                      .sampleRate = rate,
                                                                      .interpolation = interpolation});
}
std::shared_ptr<AllpassFilter::Audio> allpass(ValidGeneratorInput input, ValidGeneratorInput delay,
                                              ValidGeneratorInput decay, DelayInterpolation interpolation,
                                              double maxDelay = 0.05) {
    return std::make_shared<AllpassFilter::Audio>(AllpassFilter::Parameters{.input = std::move(input),
                                                                            .maxDelay = maxDelay,
                                                                            .delay = std::move(delay),
                                                                            .decayTime = std::move(decay),
                                                                            .sampleRate = rate,
                                                                            .interpolation = interpolation});
}

FUZZMOOR_CONFORMANCE_ROW(CombFilterAudio) {
    ConformanceRow row;
    row.name = "CombFilter.Audio";
    // A delay of 12.5 samples falls between two slots, so the interpolation really takes part.
    row.make = [](GeneratorHarness&) { return comb(signal(), seconds(12.5), 0.1, DelayInterpolation::cubic); };
    return row;
}

FUZZMOOR_CONFORMANCE_ROW(AllpassFilterAudio) {
    ConformanceRow row;
    row.name = "AllpassFilter.Audio";
    row.make = [](GeneratorHarness&) { return allpass(signal(), seconds(12.5), 0.1, DelayInterpolation::allpass); };
    return row;
}

// ---- End to end ----------------------------------------------------------------

TEST(CombFilterTest, ImpulseComesBackAsEchoesEachGTimesTheLast) {
    // The sign of the decay time becomes the sign of the gain, while its size sets how fast the
    // echoes fade.
    for (const double decay : {0.01, -0.01}) {
        SCOPED_TRACE(decay);
        auto c = comb(TestSource::impulse(), 10.0 / 48000.0, decay, DelayInterpolation::none);
        const std::vector<double> out = renderBlocks(c, 2);
        // The gain reaches 0.001 after one decay time: 0.001 to the power (10 / 48000) / 0.01 is
        // about 0.866.
        const double g = decay > 0 ? 0.8659643233600653 : -0.8659643233600653;
        ASSERT_EQ(c->cachedGain(), g);
        ASSERT_EQ(out[0], 1.0);
        // With a whole 10-sample delay and no interpolation an echo is one multiplication of the
        // last, so exact equality is expected, and silence between echoes.
        for (std::size_t n = 1; n < out.size(); ++n) {
            if (n % 10 == 0)
                ASSERT_EQ(out[n], out[n - 10] * g) << "sample " << n;
            else
                ASSERT_EQ(out[n], 0.0) << "sample " << n;
        }
        EXPECT_EQ(out[10] < 0.0, decay < 0.0) << "a negative decay time alternates the echoes' signs";
    }
}

TEST(AllpassFilterTest, MagnitudeIsFlatAtEveryFrequency) {
    auto a = allpass(TestSource::impulse(), 0.005, 1.0, DelayInterpolation::none);
    // After 8 s the response has fallen by 0.001 eight times over, so cutting it off there does
    // not disturb the 1e-6 limit. The 384000 samples also fit in the 2^19 points of the transform.
    const std::vector<double> out = renderBlocks(a, 750);  // 8 s
    // The constant is the natural logarithm of 0.001, times delay over decay time: 0.005 / 1.0.
    EXPECT_EQ(a->cachedGain(), std::exp(-6.907755278982137 * 0.005));
    const std::vector<double> magnitude = exactMagnitudes(out, 1 << 19);
    double worst = 0.0;
    for (const double m : magnitude) worst = std::max(worst, std::fabs(m - 1.0));
    EXPECT_LT(worst, 1e-6);
}

TEST(AllpassFilterTest, WithoutFeedbackItIsAPlainDelay) {
    const std::vector<double> out = renderBlocks(allpass(signal(), 0.005, 0.0, DelayInterpolation::none), 3);
    // 0.005 s is 240 samples, so the first 240 outputs are expected to be zero.
    for (std::int64_t n = 0; n < static_cast<std::int64_t>(out.size()); ++n) ASSERT_EQ(out[n], x(n - 240)) << n;
}

// ---- Taps ----------------------------------------------------------------------

// The first samples of an impulse read through each interpolation at a delay.
struct TapCase {
    DelayInterpolation interpolation;
    // In samples; the tests pass it through seconds().
    double delay;
    std::vector<double> kernel;  // from sample 0
};

// Works out the impulse response of a first-order allpass reading between two neighbouring
// samples. At a fraction of 0.25 eta is 0.75 / 1.25 = 0.6, so with whole = 4 the values from
// sample 4 are 0.6, then 1 - 0.6 * 0.6 = 0.64, then -0.384.
std::vector<double> allpassKernel(int whole, double fraction, int length) {
    const double eta = (1.0 - fraction) / (1.0 + fraction);
    std::vector<double> v(static_cast<std::size_t>(length), 0.0);
    double prev = 0.0;
    for (int j = 0; j < length; ++j) {
        const double near = j == whole ? 1.0 : 0.0;
        const double far = j == whole + 1 ? 1.0 : 0.0;
        // The impulse is at the nearer point when j equals the whole delay and at the farther one
        // a sample later. A fraction of 0 skips the recursion, which gives a single 1.
        prev = fraction > 0.0 ? far + eta * (near - prev) : near;
        v[static_cast<std::size_t>(j)] = prev;
    }
    return v;
}

std::vector<TapCase> tapCases() {
    using enum DelayInterpolation;
    // Catmull-Rom weights of p0 ... p3 at fractions 0.25 and 0.75.
    const std::vector<double> cubicQuarter{0, 0, 0, -0.0703125, 0.8671875, 0.2265625, -0.0234375, 0};
    // The quarter weights mirrored, since a fraction of 0.75 is a quarter away from the other
    // neighbour. The kernels start at sample 3 because the cubic also uses the sample just newer
    // than the whole delay.
    const std::vector<double> cubicThreeQuarters{0, 0, 0, -0.0234375, 0.2265625, 0.8671875, -0.0703125, 0};
    // Without interpolation the fraction is dropped, not rounded: 4.75 still reads at 4. Linear
    // reading splits it, so 4.25 gives 0.75 and 0.25.
    return {
        {none, 4.0, {0, 0, 0, 0, 1, 0, 0, 0}},
        {none, 4.25, {0, 0, 0, 0, 1, 0, 0, 0}},
        {none, 4.75, {0, 0, 0, 0, 1, 0, 0, 0}},
        {linear, 4.0, {0, 0, 0, 0, 1, 0, 0, 0}},
        {linear, 4.25, {0, 0, 0, 0, 0.75, 0.25, 0, 0}},
        {linear, 4.75, {0, 0, 0, 0, 0.25, 0.75, 0, 0}},
        {cubic, 4.0, {0, 0, 0, 0, 1, 0, 0, 0}},
        {cubic, 4.25, cubicQuarter},
        {cubic, 4.75, cubicThreeQuarters},
        {allpass, 4.0, allpassKernel(4, 0.0, 8)},
        {allpass, 4.25, allpassKernel(4, 0.25, 8)},
        {allpass, 4.75, allpassKernel(4, 0.75, 8)},
    };
}

TEST(RingFilterTapsTest, AllpassWithoutFeedbackOutputsTheInterpolatedTap) {
    for (const TapCase& c : tapCases()) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.interpolation) << " at " << c.delay);
        // A decay time of 0 gives no feedback, which leaves the delayed impulse as the whole
        // output.
        const std::vector<double> out = renderBlocks(allpass(TestSource::impulse(), seconds(c.delay), 0.0, c.interpolation), 1);
        for (std::size_t n = 0; n < c.kernel.size(); ++n) EXPECT_NEAR(out[n], c.kernel[n], 1e-15) << "sample " << n;
    }
}

TEST(RingFilterTapsTest, CombFirstEchoIsTheInterpolatedTapTimesTheGain) {
    for (const TapCase& c : tapCases()) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.interpolation) << " at " << c.delay);
        auto f = comb(TestSource::impulse(), seconds(c.delay), 0.05, c.interpolation);
        const std::vector<double> out = renderBlocks(f, 1);
        // Read after rendering, because the gain is worked out during the pull.
        const double g = f->cachedGain();
        // Keeps the comparison from passing on silence: with a gain of 0 both sides would be 0. At
        // these delays it is about 0.99.
        ASSERT_GT(g, 0.5);
        EXPECT_EQ(out[0], 1.0);
        // The second echo starts at twice the delay's nearest point.
        for (std::size_t n = 1; n < 6; ++n) EXPECT_NEAR(out[n], g * c.kernel[n], 1e-15) << "sample " << n;
    }
}

// ---- Delay limits --------------------------------------------------------------

TEST(RingFilterTapsTest, NoReadReachesTheSlotAboutToBeWritten) {
    // A 16-slot ring. Whatever the delay, the output must not depend on the
    // ring's length: a read at distance 0 would bring back sample 0 at 16.
    struct Case {
        DelayInterpolation interpolation;
        double delaySamples;
    };
    using enum DelayInterpolation;
    // The delays are all shorter than their interpolation can read without touching the slot about
    // to be written, apart from a cubic at 1.5, whose extra newer point is what makes it a limit.
    for (const Case c : {Case{none, 0.0}, Case{none, 0.5}, Case{linear, 0.0}, Case{linear, 0.5}, Case{cubic, 0.0},
                         Case{cubic, 1.5}, Case{allpass, 0.5}}) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.interpolation) << " at " << c.delaySamples);
        auto small = comb(TestSource::impulse(), seconds(c.delaySamples), 0.001, c.interpolation, 10.0 / rate);
        // Same filter with a ring far longer than 16 slots. Reading a slot too far round would
        // bring back old data at a different time in each, so the outputs would part.
        auto large = comb(TestSource::impulse(), seconds(c.delaySamples), 0.001, c.interpolation, 1.0);
        ASSERT_EQ(small->ringLength(), 16);
        const std::vector<double> a = renderBlocks(small, 1);
        const std::vector<double> b = renderBlocks(large, 1);
        for (std::size_t n = 0; n < a.size(); ++n) ASSERT_EQ(a[n], b[n]) << "sample " << n;
        const double g = small->cachedGain();
        if (c.delaySamples == 0.0) {
            // No delay, no feedback: the impulse and nothing else.
            EXPECT_EQ(g, 0.0);
            for (std::size_t n = 1; n < a.size(); ++n) ASSERT_EQ(a[n], 0.0) << "sample " << n;
        } else if (c.interpolation != cubic) {
            // Read one sample back: the echo train of a 1-sample delay.
            double expected = 1.0;
            // The gain multiplies once per sample, so the output is 1, g, g * g and so on. The
            // cubic case is left to the ring comparison above, as its reading spreads over several
            // samples.
            for (std::size_t n = 0; n < 40; ++n, expected *= g) ASSERT_EQ(a[n], expected) << "sample " << n;
        }
    }
}

TEST(RingFilterTapsTest, DelayAboveTheMaximumIsClampedToIt) {
    // Asks for a whole second with a maximum of 0.01 s, or 480 samples; the second filter asks for
    // those 480 directly and must give the same bits.
    auto clamped = allpass(signal(), 1.0, 0.0, DelayInterpolation::linear, 0.01);
    auto at = allpass(signal(), seconds(static_cast<double>(clamped->maxDelaySamples())), 0.0, DelayInterpolation::linear,
                      0.01);
    EXPECT_EQ(clamped->maxDelaySamples(), 480);
    EXPECT_EQ(renderBlocks(clamped, 3), renderBlocks(at, 3));
}

TEST(RingFilterTapsTest, ShortDelayPullFallsBackToTheShortestDelay) {
    // Delay 4 samples for the pull's first 100 samples, then 0, which reads as 1 sample.
    auto delay = TestSource::constant(seconds(4.0));
    delay->returnsAtMost = 100;
    const std::vector<double> out = renderBlocks(allpass(signal(), delay, 0.0, DelayInterpolation::none), 2);
    // The pattern restarts with each block: n = 600 is sample 88 of its block and reads x(596),
    // while n = 700 is sample 188 and reads x(699).
    for (std::int64_t n = 0; n < 1024; ++n)
        ASSERT_EQ(out[static_cast<std::size_t>(n)], x(n - (n % 512 < 100 ? 4 : 1))) << "sample " << n;
}

TEST(RingFilterTapsTest, ConstantControlsWorkTheGainOutOnlyOnChange) {
    auto decay = TestSource::constant(0.5);
    decay->scalar = 0.5;
    GeneratorHarness h;
    // A generator decay time moves per sample: the cached gain stays untouched.
    auto moving = comb(signal(), seconds(10.0), decay, DelayInterpolation::none);
    renderBlocks(h, moving, 2);
    // The cache starts at 0. A 10-sample delay with 0.5 s of decay would give about 0.997, so a 0
    // here means that it was not written.
    EXPECT_EQ(moving->cachedGain(), 0.0);
    auto still = comb(signal(), seconds(10.0), nan, DelayInterpolation::none);
    renderBlocks(h, still, 2);
    EXPECT_EQ(still->cachedGain(), 0.0) << "a NaN decay time gives no feedback";
}

TEST(RingFilterDeathTest, MaximumDelayThatIsNoNumberOfSamplesStopsTheProgram) {
    // Each death test then runs in a freshly started copy of the test program instead of a plain
    // fork. The flag must be set before the first EXPECT_DEATH.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(comb(signal(), 0.001, 1.0, DelayInterpolation::none, nan), "CombFilter: the maximum delay nan s");
    EXPECT_DEATH(allpass(signal(), 0.001, 1.0, DelayInterpolation::none, std::numeric_limits<double>::infinity()),
                 "AllpassFilter: the maximum delay inf s");
}

// ---- Blocks --------------------------------------------------------------------

TEST(RingFilterBlocksTest, WholeOrSplitPullsGiveTheSameBits) {
    // The delay falls from 20 samples to 5.01 over 1500 samples and jumps back. It covers many
    // fractions, and its period does not line up with the 512-sample block.
    auto sweep = [] {
        auto s = std::make_shared<TestSource>(
            1, [](int, std::int64_t n) { return seconds(20.0 - 0.01 * static_cast<double>(n % 1500)); });
        s->running = true;
        return s;
    };
    for (DelayInterpolation i : {DelayInterpolation::none, DelayInterpolation::linear, DelayInterpolation::cubic,
                                 DelayInterpolation::allpass}) {
        SCOPED_TRACE(static_cast<int>(i));
        // The lambda builds a new filter per render, so neither the ring nor any interpolation
        // state carries over between the renders compared.
        expectSameBitsWholeOrSplit([&] { return comb(signal(), seconds(7.3), 0.05, i); });
        expectSameBitsWholeOrSplit([&] { return allpass(signal(), sweep(), -0.05, i); });
    }
}

TEST(RingFilterBlocksTest, PullsAllocateNothing) {
    auto input = signal();
    // Input and delay both stop short of a full block, so the handling of missing samples is
    // covered by the allocation check too.
    input->returnsAtMost = 400;
    auto delay = TestSource::constant(seconds(9.5));
    delay->returnsAtMost = 300;
    std::vector<std::shared_ptr<Generator>> roots;
    for (DelayInterpolation i : {DelayInterpolation::none, DelayInterpolation::linear, DelayInterpolation::cubic,
                                 DelayInterpolation::allpass}) {
        // The eight filters share one input, and the four combs one delay source. Between them,
        // constant and generator controls are tried with each interpolation.
        roots.push_back(comb(input, delay, 0.1, i, 0.01));
        roots.push_back(allpass(input, seconds(3.25), TestSource::constant(-0.2), i, 0.01));
    }
    expectPullsAllocateNothing(roots);
}

}  // namespace
}  // namespace fuzzmoor::test
