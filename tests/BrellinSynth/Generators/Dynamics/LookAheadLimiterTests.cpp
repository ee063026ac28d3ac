/*
 * Pins down the look-ahead limiter sample by sample, along with the window it shares with the
 * normalizer. An input sample enters the window, the window's peak sets a gain that falls at once
 * and rises with the release, and the sample leaves the delay multiplied by the gain of that later
 * moment. The window tests cover sizes, refused arguments and the queueing of peaks above the
 * ceiling only; the limiter tests compare exact values, the last one against a slow model. Delay,
 * peaks and gain persist between pulls, so the expected values depend on the pulls made before.
 */
#include "BrellinSynth/Generators/Dynamics/LookAheadLimiter.h"
#include "BrellinSynth/Generators/Dynamics/Normalizer.h"
#include "BrellinSynth/Generators/Dynamics/PeakWindow.h"

#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// As a ceiling it lets everything through; as a look-ahead or a sample rate it must be refused.
constexpr double inf = std::numeric_limits<double>::infinity();

FUZZMOOR_CONFORMANCE_ROW(LookAheadLimiter) {
    ConformanceRow row;
    row.name = "LookAheadLimiter";
    // Peaks of 2.0 against a ceiling of 0.98 make the gain move, so the row covers more than a
    // plain delay.
    row.make = [](GeneratorHarness&) {
        return std::make_shared<LookAheadLimiter>(LookAheadLimiter::Parameters{
            .in = TestSource::sine({.frequency = 441.0, .amplitude = 2.0}),
            .maxAmp = 0.98,
            .releaseTime = 0.05,
            .lookAhead = 0.0005,
            .sampleRate = 48000.0});
    };
    row.rateClass = RateClass::audio;
    return row;
}

// The default look-ahead of 0.005 s is 240 samples at 48 kHz, the source of the 240 and 340 in the
// tests that use it.
std::shared_ptr<LookAheadLimiter> limiter(ValidGeneratorInput in, ValidGeneratorInput maxAmp, ValidGeneratorInput release,
                                          double lookAhead = 0.005) {
    return std::make_shared<LookAheadLimiter>(LookAheadLimiter::Parameters{
        .in = in, .maxAmp = maxAmp, .releaseTime = release, .lookAhead = lookAhead, .sampleRate = 48000.0});
}

std::vector<double> pullOnce(GeneratorHarness& h, const std::shared_ptr<Generator>& g, int count = 512) {
    return h.pull(g, GeneratorHarness::Segment{.length = count}).channel(0);
}

// ---- The window both classes share -----------------------------------------

struct SizeCase {
    double lookAhead;
    double sampleRate;
    std::int64_t samples;
    std::int64_t ring;
    std::int64_t deque;
};

// The fraction is cut off, not rounded: 240.9 * 1 gives 240 and 0.00001 * 48000 = 0.48 gives 0. In
// each case the ring is 513 longer than the look-ahead and the deque has room for 2 more, so a
// look-ahead of zero still gets 513 and 2.
TEST(LookAheadWindowTest, SizesComeFromTheTruncatedProduct) {
    for (const SizeCase c : {SizeCase{0.005, 48000.0, 240, 753, 242}, SizeCase{240.9, 1.0, 240, 753, 242},
                             SizeCase{0.0, 48000.0, 0, 513, 2}, SizeCase{-0.0, 48000.0, 0, 513, 2},
                             SizeCase{0.00001, 48000.0, 0, 513, 2}, SizeCase{1.0, 44100.0, 44100, 44613, 44102}}) {
        SCOPED_TRACE(testing::Message() << c.lookAhead << " s at " << c.sampleRate << " Hz");
        const LookAheadLimiter lim({.in = 0.0, .maxAmp = 1.0, .releaseTime = 0.0, .lookAhead = c.lookAhead,
                                    .sampleRate = c.sampleRate});
        EXPECT_EQ(lim.lookAheadSamples(), c.samples);
        EXPECT_EQ(lim.ringSize(), c.ring);
        EXPECT_EQ(lim.dequeCapacity(), c.deque);
        const Normalizer norm({.in = 0.0, .level = 1.0, .lookAhead = c.lookAhead, .sampleRate = c.sampleRate});
        EXPECT_EQ(norm.lookAheadSamples(), c.samples);
        EXPECT_EQ(norm.ringSize(), c.ring);
        EXPECT_EQ(norm.dequeCapacity(), c.deque);
    }
}

struct RefusedCase {
    double lookAhead;
    double sampleRate;
    // A regular expression, hence the escaped caret in 2^63. The wildcard before nan allows for
    // the minus sign that some platforms print for a result such as 0 * inf.
    const char* message;  // after "<generator>: "
};

// A limiter's law sees no peak at or under its ceiling, so a window that
// queues only what lies above gives it the very gains the full window does:
// bursts over and under the ceiling, NaNs among them, a ceiling that falls and
// rises from block to block (each change rebuilding the queue), blocks cut
// short.
TEST(LookAheadWindowTest, QueueingOnlyAboveTheCeilingGivesTheLimitersGainsUnchanged) {
    dynamics::PeakWindow full("test", 0.005, 48000.0);
    dynamics::PeakWindow above("test", 0.005, 48000.0);
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    // Equal neighbours keep the ceiling over a block border, the others change it. At 0.0 every
    // non-zero number lies above the ceiling; at inf none does, so nothing qualifies for the queue
    // and the target stays 1.
    const double ceilings[] = {0.5, 0.5, 0.3, 0.8, 0.8, 0.0, inf, 0.3, 0.5, 0.05};
    double gFull = 1.0;
    double gAbove = 1.0;
    // Each window has its own gain, captured by reference so that it lives on from block to block.
    // It drops to a lower target at once and otherwise closes 1 % of the gap per sample, so a
    // single wrong peak would show in many later outputs.
    const auto law = [](double& g, double ceiling) {
        return [&g, ceiling](double peak) {
            const double target = peak > ceiling && peak > 0.0 ? ceiling / peak : 1.0;
            g = target < g ? target : 0.01 * target + 0.99 * g;
            return g;
        };
    };
    std::int64_t n = 0;
    for (int block = 0; block < 40; ++block) {
        const double ceiling = ceilings[block % std::size(ceilings)];
        const int count = block % 7 == 3 ? 100 : 512;
        std::vector<double> x(static_cast<std::size_t>(count));
        for (double& sample : x) {
            // 90 of every 700 samples reach up to 1.2 and the rest stay within 0.2, which is still
            // over the ceilings 0.05 and 0. The NaNs come 1999 samples apart, starting with the
            // very first, and so fall at shifting places in this pattern.
            sample = unit(random) * (n % 700 < 90 ? 1.2 : 0.2);
            if (n % 1999 == 0) sample = nan;
            ++n;
        }
        // Now and then the input falls short: the rest of the block is silence.
        const int held = block % 5 == 1 ? count - 30 : count;
        std::vector<double> outFull(x.size());
        std::vector<double> outAbove(x.size());
        full.process(x.data(), held, count, outFull.data(), law(gFull, ceiling));
        above.processAbove(ceiling, x.data(), held, count, outAbove.data(), law(gAbove, ceiling));
        // The bits are compared because a NaN sample comes out of the delay as NaN, which would
        // fail an ordinary equality even when both windows agree.
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(std::memcmp(&outFull[i], &outAbove[i], sizeof(double)), 0)
                << "block " << block << ", sample " << i << ": " << outFull[i] << " and " << outAbove[i];
    }
}

TEST(LookAheadWindowDeathTest, RefusesLookAheadsThatGiveNoDelay) {
    // The seconds are checked before the product: -inf is refused as a time, while inf passes that
    // check and fails as a count. 0 * inf is NaN, 1e300 * 1e300 overflows to inf, and 2^63 is the
    // first count that std::int64_t cannot hold.
    const std::vector<RefusedCase> cases{
        {-0.001, 48000.0, "the look-ahead must be 0 or more seconds, got -0.001"},
        {nan, 48000.0, "the look-ahead must be 0 or more seconds, got .*nan"},
        {-inf, 48000.0, "the look-ahead must be 0 or more seconds, got -inf"},
        {inf, 48000.0, "the look-ahead in samples must be finite, 0 or more and below 2\\^63, got inf"},
        {1e300, 1e300, "the look-ahead in samples must be finite, 0 or more and below 2\\^63, got inf"},
        {0.0, inf, "the look-ahead in samples must be finite, 0 or more and below 2\\^63, got .*nan"},
        {0.005, nan, "the look-ahead in samples must be finite, 0 or more and below 2\\^63, got .*nan"},
        {0.005, -48000.0, "the look-ahead in samples must be finite, 0 or more and below 2\\^63, got -240"},
        {0x1p63, 1.0, "the look-ahead in samples must be finite, 0 or more and below 2\\^63, got 9223372036854775808"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.message);
        // The constructor runs in a child process, so the loop goes on after each death.
        EXPECT_DEATH(LookAheadLimiter({.in = 0.0, .maxAmp = 1.0, .releaseTime = 0.0, .lookAhead = c.lookAhead,
                                       .sampleRate = c.sampleRate}),
                     std::string("LookAheadLimiter: ") + c.message);
        EXPECT_DEATH(Normalizer({.in = 0.0, .level = 1.0, .lookAhead = c.lookAhead, .sampleRate = c.sampleRate}),
                     std::string("Normalizer: ") + c.message);
    }
    // A look-ahead or a rate left out of the parameters is refused, not taken as 0.
    EXPECT_DEATH(LookAheadLimiter({.in = 0.0, .maxAmp = 1.0, .releaseTime = 0.0, .sampleRate = 48000.0}),
                 "LookAheadLimiter: the look-ahead must be 0 or more seconds, got .*nan");
    // The rate left out reads as NaN, and 0 * NaN is NaN, so even a look-ahead of 0 is refused.
    EXPECT_DEATH(Normalizer({.in = 0.0, .level = 1.0, .lookAhead = 0.0}),
                 "Normalizer: the look-ahead in samples must be finite, 0 or more and below 2\\^63, got .*nan");
}

// ---- Limiting --------------------------------------------------------------

TEST(LookAheadLimiterTest, ImpulseDropsTheGainAsItEntersAndLeavesAtTheCeiling) {
    GeneratorHarness h;
    auto impulse = TestSource::impulse({.position = 100, .height = 2.0});
    auto lim = limiter(impulse, 0.98, 0.05);

    // The segment that ends on the impulse's entry: the gain has already fallen.
    const std::vector<double> before = pullOnce(h, lim, 101);
    EXPECT_EQ(lim->gain(), 0.49);
    for (const double y : before) ASSERT_EQ(y, 0.0);

    const std::vector<double> rest = pullOnce(h, lim, 411);
    for (int n = 101; n < 512; ++n) ASSERT_EQ(rest[n - 101], n == 340 ? 0.98 : 0.0) << "sample " << n;

    // The impulse leaves the window after sample 340; the gain then recovers
    // with the release coefficient, one step per sample from 341 on.
    const double c = std::exp(-1.0 / (0.05 * 48000.0));
    double g = 0.49;
    // 171 steps from 0.49 towards 1, with a time constant of 2400 samples, end near 0.525. The
    // recursion is repeated step by step because a closed formula would round differently and the
    // comparison is exact.
    for (int n = 341; n < 512; ++n) g = (1.0 - c) * 1.0 + c * g;
    EXPECT_EQ(lim->gain(), g);
}

TEST(LookAheadLimiterTest, SignalBelowTheCeilingComesOutAsTheDelayedInput) {
    GeneratorHarness h;
    auto sine = TestSource::sine({.frequency = 441.0, .amplitude = 0.97});
    auto lim = limiter(sine, 0.98, 0.05);
    std::vector<double> out;
    // 1536 samples are about twice the 753-sample ring, so a mistake in wrapping round would show.
    for (int b = 0; b < 3; ++b) {
        const std::vector<double> block = pullOnce(h, lim);
        out.insert(out.end(), block.begin(), block.end());
    }
    // The gain stays at exactly 1, and multiplying by 1 changes no bits, so the delayed input can
    // be compared for equality.
    for (int n = 0; n < 3 * 512; ++n) ASSERT_EQ(out[n], n < 240 ? 0.0 : sine->at(0, n - 240)) << "sample " << n;
    EXPECT_EQ(lim->gain(), 1.0);
}

TEST(LookAheadLimiterTest, NoLookAheadLimitsEachSampleByItself) {
    GeneratorHarness h;
    auto in = std::make_shared<TestSource>(1, [](int, std::int64_t i) {
        if (i == 50) return -2.0;
        if (i == 51) return 4.0;
        return 0.25;
    });
    // Without look-ahead the window holds the current sample alone: -2.0 gets a gain of 0.49 and
    // 4.0 one of 0.245, so both land on the ceiling with their signs kept.
    auto lim = limiter(in, 0.98, 0.0, 0.0);
    const std::vector<double> out = pullOnce(h, lim);
    EXPECT_EQ(out[49], 0.25);
    EXPECT_EQ(out[50], -0.98);
    EXPECT_EQ(out[51], 0.98);
    // Release 0 recovers at once.
    EXPECT_EQ(out[52], 0.25);
}

TEST(LookAheadLimiterTest, NegativeOrNanCeilingSilencesOnceAPeakArrives) {
    // Taken as it is, -1.0 would turn the signal over with a gain of -1.0 / 0.5 = -2, and NaN
    // would compare false and limit nothing; the expected silence means both count as 0. The first
    // pull is dropped, as only the second must be silent throughout.
    for (const double ceiling : {-1.0, nan, 0.0}) {
        SCOPED_TRACE(testing::Message() << "ceiling " << ceiling);
        GeneratorHarness h;
        auto lim = limiter(TestSource::sine({.frequency = 441.0, .amplitude = 0.5}), ceiling, 0.01);
        pullOnce(h, lim);
        for (const double y : pullOnce(h, lim)) ASSERT_EQ(y, 0.0);
        EXPECT_EQ(lim->gain(), 0.0);
    }
}

TEST(LookAheadLimiterTest, InputWithoutChannelGoesThroughAsSilence) {
    GeneratorHarness h;
    auto sine = TestSource::sine({.frequency = 441.0, .amplitude = 0.5});
    auto lim = limiter(sine, 0.98, 0.05);
    pullOnce(h, lim);
    // Switched after one full block, so the delay holds 240 real samples, numbers 272 to 511.
    sine->returns = TestSource::Returns::noChannel;
    const std::vector<double> out = pullOnce(h, lim);
    // What was still in the delay comes out, then silence.
    for (int n = 0; n < 512; ++n) ASSERT_EQ(out[n], n < 240 ? sine->at(0, 512 - 240 + n) : 0.0) << "sample " << n;
}

// The same gain law with the window maximum found by looking at every sample
// in it: what the deque must reproduce exactly.
class NaiveLimiter {
public:
    // The rate is fixed at 48000, as in limiter(). A release of zero or less gives a coefficient
    // of 0, which makes the gain recover in one step.
    NaiveLimiter(std::int64_t lookAhead, double release) : _lookAhead(lookAhead) {
        _c = release > 0.0 ? std::exp(-1.0 / (release * 48000.0)) : 0.0;
    }
    // To be called once per input sample, in order. The new sample joins the window before the
    // gain is set, and the delayed one is multiplied by that updated gain.
    double next(double x, double ceiling) {
        _history.push_back(x);
        const std::int64_t n = static_cast<std::int64_t>(_history.size()) - 1;
        double peak = 0.0;
        // Both ends count, _lookAhead + 1 samples in all, so the one about to leave is still seen.
        // Without it the gain could recover one sample early and let a peak through. The lower
        // bound stops at 0 while the history is still short.
        for (std::int64_t k = std::max<std::int64_t>(0, n - _lookAhead); k <= n; ++k)
            peak = std::max(peak, std::fabs(_history[static_cast<std::size_t>(k)]));
        // The second condition keeps a silent window under a negative ceiling from dividing by
        // zero.
        const double target = peak > ceiling && peak > 0.0 ? ceiling / peak : 1.0;
        _g = target < _g ? target : (1.0 - _c) * target + _c * _g;
        const double delayed = n >= _lookAhead ? _history[static_cast<std::size_t>(n - _lookAhead)] : 0.0;
        return delayed * _g;
    }

private:
    std::int64_t _lookAhead;
    double _c;
    double _g = 1.0;
    std::vector<double> _history;
};

TEST(LookAheadLimiterTest, SeededNoiseBurstsNeverExceedTheCeiling) {
    std::mt19937_64 random(20261216);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double ceilings[] = {0.05, 0.5, 0.98, 1.0, 1.5};
    const double releases[] = {0.0, 0.0005, 0.01, 0.2};
    const double lookAheads[] = {0.0, 0.0001, 0.001, 0.005};

    // Forty trials go through the 20 pairs of ceiling and release twice, each time with another
    // look-ahead: trials 0 and 20 share ceiling 0.05 and release 0 but use look-aheads 0 and
    // 0.001.
    for (int trial = 0; trial < 40; ++trial) {
        const double ceiling = ceilings[trial % 5];
        const double release = releases[(trial / 5) % 4];
        const double lookAhead = lookAheads[(trial / 2) % 4];
        SCOPED_TRACE(testing::Message() << "trial " << trial << ": ceiling " << ceiling << ", release " << release
                                        << ", look-ahead " << lookAhead);

        // Bursts of noise of random length and loudness, with silence between.
        std::vector<double> signal;
        while (signal.size() < 6000) {
            const int burst = 1 + static_cast<int>(unit(random) * 700);
            // The product of two uniform draws favours quiet bursts while still reaching close to
            // 8, so some bursts may stay under a ceiling and others go far over it.
            const double loudness = 8.0 * unit(random) * unit(random);
            for (int i = 0; i < burst; ++i) signal.push_back(loudness * (2.0 * unit(random) - 1.0));
            const int gap = static_cast<int>(unit(random) * 400);
            signal.insert(signal.end(), static_cast<std::size_t>(gap), 0.0);
        }
        auto in = std::make_shared<TestSource>(1, [&signal](int, std::int64_t n) {
            // The last pull may run past sample 6000 and past the end of the signal, so reads
            // beyond it give silence.
            return n < static_cast<std::int64_t>(signal.size()) ? signal[static_cast<std::size_t>(n)] : 0.0;
        });
        in->running = true;

        GeneratorHarness h;
        auto lim = limiter(in, ceiling, release, lookAhead);
        // The model takes its delay from the limiter, so both use the same truncated count.
        NaiveLimiter naive(lim->lookAheadSamples(), release);
        std::int64_t n = 0;
        while (n < 6000) {
            // Random lengths from 1 to 511 put the segment borders anywhere in a burst; the model
            // knows no segments, so state lost at a border would show as a difference.
            const int length = 1 + static_cast<int>(unit(random) * 511);
            const std::vector<double> out = pullOnce(h, lim, length);
            for (int i = 0; i < length; ++i, ++n) {
                // The slack is for rounding alone: ceiling / peak * peak can end a last bit above
                // the ceiling.
                ASSERT_LE(std::fabs(out[i]), ceiling * (1.0 + 1e-15)) << "sample " << n;
                ASSERT_EQ(out[i], naive.next(in->at(0, n), ceiling)) << "sample " << n;
            }
        }
    }
}

}  // namespace
}  // namespace fuzzmoor::test
