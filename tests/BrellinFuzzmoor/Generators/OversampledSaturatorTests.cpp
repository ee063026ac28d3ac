/*
 * Checks a saturator that up-samples its input by 2 or 4, passes each value through one of three
 * curves under a drive, and down-samples the result. The curves are tested alone first, then the
 * whole generator against the same chain written out by hand, and then by properties such as
 * delay, odd harmonics and settled constants. The drive is one value per block with a floor of
 * 0.0001. The resamplers keep history from pull to pull, so tests on steady levels skip the first
 * samples, and tests comparing two renders use generators that have run equally long.
 */
#include "BrellinFuzzmoor/Generators/OversampledSaturator.h"

#include "BrellinSynth/Generators/Filters/HalfBandResamplers.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// At the sine's peak the curve gives tanh(0.5 * 4), about 0.964, so this row bends the signal
// clearly.
FUZZMOOR_CONFORMANCE_ROW(OversampledSaturatorTanhPreGain2x) {
    ConformanceRow row;
    row.name = "OversampledSaturator (tanhPreGain, 2x)";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<OversampledSaturator>(OversampledSaturator::Parameters{
            .input = TestSource::sine({.frequency = 441.0, .amplitude = 0.5}),
            .drive = 4.0,
            .curve = SaturationCurve::tanhPreGain(),
            .oversample = 2});
    };
    row.rateClass = RateClass::audio;
    return row;
}

// Here the peak is tanh(2) / tanh(4), about 0.965.
FUZZMOOR_CONFORMANCE_ROW(OversampledSaturatorSoftClipNormalized4x) {
    ConformanceRow row;
    row.name = "OversampledSaturator (softClipNormalized, 4x)";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<OversampledSaturator>(OversampledSaturator::Parameters{
            .input = TestSource::sine({.frequency = 441.0, .amplitude = 0.5}),
            .drive = 4.0,
            .curve = SaturationCurve::softClipNormalized(),
            .oversample = 4});
    };
    row.rateClass = RateClass::audio;
    return row;
}

// The gain comes after the tanh: at the peak 4 * tanh(0.5) is about 1.85, so the limits at +-1 do
// cut in.
FUZZMOOR_CONFORMANCE_ROW(OversampledSaturatorTanhPostGainHardClip2x) {
    ConformanceRow row;
    row.name = "OversampledSaturator (tanhPostGainHardClip, 2x)";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<OversampledSaturator>(OversampledSaturator::Parameters{
            .input = TestSource::sine({.frequency = 441.0, .amplitude = 0.5}),
            .drive = 4.0,
            .curve = SaturationCurve::tanhPostGainHardClip(-1.0, 1.0),
            .oversample = 2});
    };
    row.rateClass = RateClass::audio;
    return row;
}

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

std::shared_ptr<OversampledSaturator> saturator(ValidGeneratorInput input, ValidGeneratorInput drive,
                                                SaturationCurve curve, int oversample) {
    return std::make_shared<OversampledSaturator>(OversampledSaturator::Parameters{
        .input = std::move(input), .drive = std::move(drive), .curve = curve, .oversample = oversample});
}

/// `blocks` whole blocks of 512, one after the other.
std::vector<double> pullBlocks(GeneratorHarness& h, const std::shared_ptr<Generator>& g, int blocks = 1) {
    std::vector<double> out;
    for (int b = 0; b < blocks; ++b) {
        // Each pull continues the generator's history, so a second call with the same generator
        // goes on where the first stopped.
        const std::vector<double> block = h.pull(g, GeneratorHarness::Segment{.length = 512}).channel(0);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

// Pairs a curve with the label that names it in a failure trace.
struct CurveCase {
    std::string name;
    SaturationCurve curve;
};

const std::vector<CurveCase>& curves() {
    // Built on first use and kept for the rest of the run, so the reference handed out stays
    // valid. The harmonics test depends on each of these curves being odd; a clip with uneven
    // limits added here would break it.
    static const std::vector<CurveCase> cases = {
        {"tanhPreGain", SaturationCurve::tanhPreGain()},
        {"softClipNormalized", SaturationCurve::softClipNormalized()},
        {"tanhPostGainHardClip(-1, 1)", SaturationCurve::tanhPostGainHardClip(-1.0, 1.0)},
    };
    return cases;
}

TEST(SaturationCurveTest, ValuesOfTheThreeCases) {
    struct Case {
        SaturationCurve curve;
        double u;
        double d;
        double expected;
    };
    // Two rows traced: for limits -1 and 1, u = 0.9 and d = 2 give 2 * tanh(0.9) = 1.43, cut to 1;
    // for limits -0.3 and 0.7, u = -0.9 and d = 0.5 give -0.358, raised to -0.3. The NaN row has
    // to end at high as well.
    const Case cases[] = {
        {SaturationCurve::tanhPreGain(), 0.5, 3.0, std::tanh(1.5)},
        {SaturationCurve::tanhPreGain(), -0.2, 0.0001, std::tanh(-0.00002)},
        {SaturationCurve::softClipNormalized(), 0.5, 3.0, std::tanh(1.5) / std::tanh(3.0)},
        {SaturationCurve::softClipNormalized(), -0.25, 60.0, std::tanh(-15.0) / std::tanh(60.0)},
        // The drive is an output gain for the clip, limited by low and high.
        {SaturationCurve::tanhPostGainHardClip(-1.0, 1.0), 0.1, 2.0, 2.0 * std::tanh(0.1)},
        {SaturationCurve::tanhPostGainHardClip(-1.0, 1.0), 0.9, 2.0, 1.0},
        {SaturationCurve::tanhPostGainHardClip(-1.0, 1.0), -0.9, 2.0, -1.0},
        {SaturationCurve::tanhPostGainHardClip(-0.3, 0.7), -0.9, 0.5, -0.3},
        {SaturationCurve::tanhPostGainHardClip(-0.3, 0.7), 0.2, 0.5, 0.5 * std::tanh(0.2)},
        // Low above high: always high, whatever comes in.
        {SaturationCurve::tanhPostGainHardClip(0.8, 0.2), 0.0, 1.0, 0.2},
        {SaturationCurve::tanhPostGainHardClip(0.8, 0.2), 5.0, 9.0, 0.2},
        {SaturationCurve::tanhPostGainHardClip(0.8, 0.2), -5.0, 9.0, 0.2},
        {SaturationCurve::tanhPostGainHardClip(0.8, 0.2), nan, 9.0, 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "u " << c.u << ", d " << c.d << ", low " << c.curve.low() << ", high "
                                        << c.curve.high());
        EXPECT_EQ(c.curve(c.u, c.d), c.expected);
    }
    EXPECT_EQ(SaturationCurve::tanhPostGainHardClip(-1.0, 1.0), SaturationCurve::tanhPostGainHardClip(-1.0, 1.0));
    // Equality covers the limits, not just the kind of curve.
    EXPECT_NE(SaturationCurve::tanhPostGainHardClip(-1.0, 1.0), SaturationCurve::tanhPostGainHardClip(-1.0, 0.5));
    EXPECT_NE(SaturationCurve::tanhPreGain(), SaturationCurve::softClipNormalized());
}

TEST(SaturationCurveTest, PreGainStaysWithinOneAndSoftClipMapsFullScaleToFullScale) {
    for (const double d : {0.0001, 0.01, 1.0, 7.5, 60.0, 1e6, 1e300}) {
        SCOPED_TRACE(testing::Message() << "drive " << d);
        // At u = 1 numerator and denominator are the same tanh(d), so the quotient is exactly 1,
        // even at 0.0001 where both are tiny.
        EXPECT_EQ(SaturationCurve::softClipNormalized()(1.0, d), 1.0);
        EXPECT_EQ(SaturationCurve::softClipNormalized()(-1.0, d), -1.0);
        // 1e300 times a drive of 1e300 overflows to infinity, whose tanh is 1. The drives are
        // finite and above 0, so infinity is never multiplied by 0 and no NaN arises.
        for (const double u : {-inf, -1e300, -40.0, -1.0, -0.3, 0.0, 1e-9, 0.3, 1.0, 40.0, 1e300, inf}) {
            const double y = SaturationCurve::tanhPreGain()(u, d);
            ASSERT_LE(std::fabs(y), 1.0) << "u " << u;
            // Odd: the even harmonics of a symmetric signal cancel exactly.
            ASSERT_EQ(SaturationCurve::tanhPreGain()(-u, d), -y) << "u " << u;
        }
    }
}

/// The saturator written out with the landed resamplers, in the order the
/// design gives: up, the curve on each value in time order, down.
std::vector<double> referenceRun(const std::vector<double>& x, SaturationCurve curve, double d, int oversample) {
    // New resamplers for each run, so the result only fits a saturator that starts fresh.
    HalfbandUpsampler2x up2;
    HalfbandDownsampler2x down2;
    HalfbandUpsampler4x up4;
    HalfbandDownsampler4x down4;
    std::vector<double> y;
    for (const double s : x) {
        if (oversample == 2) {
            const auto [a, b] = up2.process(s);
            // The curve's value depends only on its two arguments, so the order in which these
            // calls are evaluated does not matter.
            y.push_back(down2.process(curve(a, d), curve(b, d)));
        } else {
            const auto [a, b, c, e] = up4.process(s);
            y.push_back(down4.process(curve(a, d), curve(b, d), curve(c, d), curve(e, d)));
        }
    }
    return y;
}

TEST(OversampledSaturatorTest, RendersTheCurveBetweenTheResamplers) {
    for (const int oversample : {2, 4}) {
        for (const CurveCase& c : curves()) {
            // From a mild bend to almost a square wave: at the peak of 0.8 the pre-gain curve sees
            // 0.4, 2.4 and 32.
            for (const double drive : {0.5, 3.0, 40.0}) {
                SCOPED_TRACE(testing::Message() << c.name << ", " << oversample << "x, drive " << drive);
                GeneratorHarness h;
                auto in = TestSource::sine({.frequency = 700.0, .amplitude = 0.8});
                const std::vector<double> out = pullBlocks(h, saturator(in, drive, c.curve, oversample), 2);
                std::vector<double> x(out.size());
                // Asks the source for the same samples by index; the sine runs on from the first
                // block into the second.
                for (std::size_t i = 0; i < x.size(); ++i) x[i] = in->at(0, static_cast<std::int64_t>(i));
                ASSERT_EQ(out, referenceRun(x, c.curve, drive, oversample));
            }
        }
    }
}

TEST(OversampledSaturatorTest, RoundTripDelayIsTheResamplers) {
    // At the lowest drive the normalised soft clip is the identity to 1e-8, so
    // what comes out is the input delayed by the round trip: 10.5 sample
    // indices at 2x and 15.75 at 4x (see HalfBandResamplers.h), with the
    // half-band's flat pass band at 1 kHz.
    constexpr double frequency = 1000.0;
    // Radians per sample, about 0.131.
    constexpr double w = 2.0 * std::numbers::pi * frequency / 48000.0;
    for (const auto& [oversample, lag] : {std::pair{2, 10.5}, std::pair{4, 15.75}}) {
        SCOPED_TRACE(testing::Message() << oversample << "x");
        GeneratorHarness h;
        auto in = TestSource::sine({.frequency = frequency, .amplitude = 0.5});
        // The drive of 0 is raised to the minimum, 0.0001.
        const std::vector<double> out =
            pullBlocks(h, saturator(in, 0.0, SaturationCurve::softClipNormalized(), oversample), 2);
        double worst = 0.0;
        // The first 64 samples are left out while the resamplers' history fills.
        for (std::size_t i = 64; i < out.size(); ++i)
            worst = std::max(worst, std::fabs(out[i] - 0.5 * std::sin(w * (static_cast<double>(i) - lag))));
        EXPECT_LT(worst, 1e-3);
        // Half a sample off would be a hundred times that.
        double shifted = 0.0;
        // An error of half a sample peaks at 2 * 0.5 * sin(w / 4), about 0.033, which clears the
        // 0.02 limit below.
        for (std::size_t i = 64; i < out.size(); ++i)
            shifted = std::max(shifted, std::fabs(out[i] - 0.5 * std::sin(w * (static_cast<double>(i) - lag - 0.5))));
        EXPECT_GT(shifted, 0.02);
    }
}

/// |X[h]| over whole periods of `period` samples from `from`.
double harmonic(const std::vector<double>& y, std::size_t from, int period, int h) {
    // Correlates the signal with one turning phasor. The sum isn't divided by the length: a sine
    // of amplitude A over N samples gives A * N / 2, so 2400 for A = 1 over 4800 samples. The span
    // must be whole periods, or neighbouring harmonics leak in.
    std::complex<double> sum;
    for (std::size_t n = from; n < y.size(); ++n)
        sum += y[n] * std::polar(1.0, -2.0 * std::numbers::pi * h * static_cast<double>(n - from) / period);
    return std::abs(sum);
}

TEST(OversampledSaturatorTest, SymmetricSineGainsOnlyOddHarmonics) {
    // A 120 Hz sine at -6 dBFS (400 samples a period), each second half-period
    // written as the exact negation of the first. All three curves are odd, the
    // resamplers linear, and at this period the aliases of odd harmonics land
    // on odd harmonics: the even ones stay out.
    constexpr int period = 400;
    const auto symmetricSine = [] {
        auto in = std::make_shared<TestSource>(1, [](int, std::int64_t i) {
            // k is the place in the period. Both halves evaluate the sine at k % 200, so sample
            // 250 is the negation of sample 50 to the last bit.
            const std::int64_t k = i % period;
            const double half = 0.5 * std::sin(2.0 * std::numbers::pi * static_cast<double>(k % (period / 2)) / period);
            return k < period / 2 ? half : -half;
        });
        // 512 is no multiple of 400, so the index has to run on over the blocks to keep the sine
        // unbroken.
        in->running = true;
        return in;
    };
    for (const int oversample : {2, 4}) {
        for (const CurveCase& c : curves()) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << oversample << "x");
            GeneratorHarness h;
            const std::vector<double> y = pullBlocks(h, saturator(symmetricSine(), 20.0, c.curve, oversample), 10);
            // Settled, then twelve whole periods.
            const std::size_t from = y.size() - 12 * period;
            const double fundamental = harmonic(y, from, period, 1);
            // Keeps the ratios below from being taken on a near-silent output.
            ASSERT_GT(fundamental, 100.0);
            // The limit of 1e-5 is 100 dB below the fundamental.
            for (const int even : {2, 4, 6, 8, 10})
                EXPECT_LT(harmonic(y, from, period, even), fundamental * 1e-5) << "harmonic " << even;
            // -30 dB is a factor of about 0.032. The third harmonic of a square wave is a third of
            // its fundamental, so a hard-driven curve clears this easily.
            EXPECT_GT(harmonic(y, from, period, 3), fundamental * std::pow(10.0, -30.0 / 20.0));
        }
    }
}

TEST(OversampledSaturatorTest, DriveAtOrBelowZeroOrNaNActsAsTheMinimum) {
    for (const int oversample : {2, 4}) {
        for (const CurveCase& c : curves()) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << oversample << "x");
            GeneratorHarness h;
            // Makes a new source for each render, so the saturators all start on the same samples.
            const auto in = [] { return TestSource::sine({.frequency = 300.0, .amplitude = 0.9}); };
            const std::vector<double> expected = pullBlocks(h, saturator(in(), 0.0001, c.curve, oversample), 2);
            // 0.00005 is positive but under the minimum. NaN fails ordered comparisons, so a plain
            // test for a drive below the minimum would let it through.
            for (const double drive : {0.0, -0.5, -inf, nan, 0.00005})
                EXPECT_EQ(pullBlocks(h, saturator(in(), drive, c.curve, oversample), 2), expected) << "drive " << drive;
            // The minimum itself: the pre-gain curve is nearly silent, the
            // normalised one nearly the identity.
            double peak = 0.0;
            for (const double y : expected) peak = std::max(peak, std::fabs(y));
            if (c.curve == SaturationCurve::tanhPreGain()) {
                // For small values tanh(x) is nearly x, so the peak is about 0.9 * 0.0001; one
                // percent is allowed.
                EXPECT_NEAR(peak, 0.9 * 0.0001, 0.9 * 0.0001 * 0.01);
            } else if (c.curve == SaturationCurve::softClipNormalized()) {
                // tanh(u * d) / tanh(d) is nearly u at this drive, so the sine keeps its peak.
                EXPECT_NEAR(peak, 0.9, 0.009);
            }
        }
    }
}

TEST(OversampledSaturatorTest, SoftClipHoldsAFullScaleConstantAtFullScale) {
    for (const int oversample : {2, 4}) {
        for (const double drive : {0.0001, 1.0, 60.0}) {
            SCOPED_TRACE(testing::Message() << oversample << "x, drive " << drive);
            GeneratorHarness h;
            // A full-scale constant settles at exactly the curve's value at 1,
            // to the resamplers' rounding.
            for (const double level : {1.0, -1.0}) {
                const std::vector<double> out =
                    pullBlocks(h, saturator(level, drive, SaturationCurve::softClipNormalized(), oversample));
                // The first 40 samples are skipped, as the filters still mix the constant with
                // their zero history.
                for (std::size_t i = 40; i < out.size(); ++i) ASSERT_NEAR(out[i], level, 1e-14) << i;
            }
        }
    }
}

TEST(OversampledSaturatorTest, SilenceInAFreshSaturator) {
    // Pre-gain and normalised soft clip: exact zeros from the first sample.
    for (const int oversample : {2, 4}) {
        for (const SaturationCurve curve : {SaturationCurve::tanhPreGain(), SaturationCurve::softClipNormalized()}) {
            GeneratorHarness h;
            const std::vector<double> out = pullBlocks(h, saturator(TestSource::constant(0.0), 5.0, curve, oversample), 2);
            // tanh(0) is 0 and the filters start from zero, so no rounding can enter and the
            // comparison is exact.
            for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0) << oversample << "x, sample " << i;
        }
    }
    // The clip: max(low, 0) limited by high, once the resamplers have filled.
    struct Case {
        double low;
        double high;
        double settled;
    };
    for (const Case& c : {Case{-1.0, 1.0, 0.0}, Case{0.2, 1.0, 0.2}, Case{-1.0, -0.3, -0.3}, Case{0.5, 0.1, 0.1},
                          Case{0.0, 0.0, 0.0}}) {
        for (const int oversample : {2, 4}) {
            SCOPED_TRACE(testing::Message() << "low " << c.low << ", high " << c.high << ", " << oversample << "x");
            GeneratorHarness h;
            const std::vector<double> out = pullBlocks(
                h, saturator(TestSource::constant(0.0), 3.0, SaturationCurve::tanhPostGainHardClip(c.low, c.high), oversample));
            // From sample 24 on, the output has settled at what the curve gives for 0.
            for (std::size_t i = 24; i < out.size(); ++i) ASSERT_NEAR(out[i], c.settled, 1e-15) << i;
            if (c.settled != 0.0) {
                EXPECT_NE(out[0], c.settled) << "the history starts at zero";
            }
        }
    }
}

TEST(OversampledSaturatorTest, ClipWithLowAboveHighGivesHighWhateverComesIn) {
    for (const int oversample : {2, 4}) {
        GeneratorHarness h;
        auto in = TestSource::sine({.frequency = 2000.0, .amplitude = 3.0});
        const std::vector<double> out =
            pullBlocks(h, saturator(in, 25.0, SaturationCurve::tanhPostGainHardClip(0.6, -0.4), oversample), 2);
        // The curve returns one value whatever the large sine does, so a constant is all that
        // passes through the down-sampler.
        for (std::size_t i = 24; i < out.size(); ++i) ASSERT_NEAR(out[i], -0.4, 1e-15) << oversample << "x, " << i;
    }
}

TEST(OversampledSaturatorTest, DriveIsReadOncePerBlock) {
    // A drive whose samples ramp through the block is read once, as its
    // floatValue, when the block starts: the saturator renders as under a
    // drive that steps to that value at the block.
    for (const int oversample : {2, 4}) {
        for (const CurveCase& c : curves()) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << oversample << "x");
            GeneratorHarness h;
            auto in = TestSource::sine({.frequency = 500.0, .amplitude = 0.7});
            auto ramp = TestSource::line({1.0}, 0.01);
            // Running on, the ramp begins the three blocks at 1.0, 6.12 and 11.24.
            ramp->running = true;
            auto stepped = TestSource::constant(0.0);
            auto byRamp = saturator(in, ramp, c.curve, oversample);
            auto bySteps = saturator(in, stepped, c.curve, oversample);
            for (int block = 0; block < 3; ++block) {
                stepped->scalar = 1.0 + 0.01 * 512 * block;  // the ramp's first sample in this block
                // One segment is opened and both saturators are pulled inside it, so they read the
                // same stretch of the shared input. The scalar has to be set before this, since
                // the drive is read as the block starts.
                h.beginSegment({.length = 512});
                EXPECT_EQ(h.pullAgain(byRamp).channel(0), h.pullAgain(bySteps).channel(0)) << "block " << block;
            }
        }
    }
}

TEST(OversampledSaturatorTest, MissingInputSamplesReadAsZeros) {
    auto signal = [](int, std::int64_t i) { return 0.8 * std::sin(0.05 * static_cast<double>(i)); };
    // With low at 0.2 silence comes out as 0.2, so a saturator that skipped the curve and wrote
    // zeros would be caught.
    const SaturationCurve clip = SaturationCurve::tanhPostGainHardClip(0.2, 1.0);
    for (const int oversample : {2, 4}) {
        SCOPED_TRACE(testing::Message() << oversample << "x");
        GeneratorHarness h;
        // Short pulls: the samples past the end are zeros.
        auto shortIn = std::make_shared<TestSource>(1, signal);
        shortIn->returnsAtMost = 100;
        // The index restarts with each block here, so i < 100 keeps the same samples as the short
        // pull does in both blocks.
        auto zeroPast = std::make_shared<TestSource>(1, [signal](int c, std::int64_t i) { return i < 100 ? signal(c, i) : 0.0; });
        EXPECT_EQ(pullBlocks(h, saturator(shortIn, 6.0, clip, oversample), 2),
                  pullBlocks(h, saturator(zeroPast, 6.0, clip, oversample), 2));

        // No channel: zeros go through the curve and the resamplers, and the
        // history runs on, as if the block had been silent.
        auto gappy = std::make_shared<TestSource>(1, signal);
        // This form of source is also told which compute it is in: the first block carries the
        // signal and later ones are zeros.
        auto thenSilent = std::make_shared<TestSource>(
            1, [signal](int compute, int c, std::int64_t i) { return compute == 1 ? signal(c, i) : 0.0; });
        auto withGap = saturator(gappy, 6.0, clip, oversample);
        auto withSilence = saturator(thenSilent, 6.0, clip, oversample);
        // One block of signal fills both histories first, so the gap that follows has a tail to
        // carry on.
        EXPECT_EQ(pullBlocks(h, withGap), pullBlocks(h, withSilence));
        gappy->returns = TestSource::Returns::noChannel;
        const std::vector<double> gap = pullBlocks(h, withGap);
        EXPECT_EQ(gap, pullBlocks(h, withSilence));
        // By the end of the gap the tail has died away and the clip's value for 0, max(0.2, 0), is
        // left.
        EXPECT_NEAR(gap.back(), 0.2, 1e-15);
    }
}

TEST(OversampledSaturatorTest, SplitBlocksGiveTheSameSamples) {
    for (const int oversample : {2, 4}) {
        for (const CurveCase& c : curves()) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << oversample << "x");
            GeneratorHarness h;
            // Each saturator has its own source, so pulling one does not move the other's signal.
            auto whole = saturator(TestSource::sine({.frequency = 441.0, .amplitude = 0.7}), 8.0, c.curve, oversample);
            auto split = saturator(TestSource::sine({.frequency = 441.0, .amplitude = 0.7}), 8.0, c.curve, oversample);
            for (int block = 0; block < 3; ++block) {
                const std::vector<double> expected = pullBlocks(h, whole);
                std::vector<double> pieces;
                // Resampler history has to cross the cuts: a piece of a single sample depends
                // mostly on input from earlier pieces.
                for (const auto& p : h.pull(split, GeneratorHarness::splitBlock(512, {1, 300})))
                    pieces.insert(pieces.end(), p.channel(0).begin(), p.channel(0).end());
                ASSERT_EQ(pieces, expected) << "block " << block;
            }
        }
    }
}

TEST(OversampledSaturatorTest, PullsAllocateNothing) {
    GeneratorHarness h;
    auto tone = TestSource::sine({.frequency = 441.0, .amplitude = 0.9});
    auto gone = TestSource::constant(0.5);
    gone->returns = TestSource::Returns::noChannel;
    auto half = TestSource::constant(0.5);
    half->returnsAtMost = 7;
    auto drive = TestSource::line({2.0}, 0.01);
    std::vector<std::shared_ptr<Generator>> generators;
    // Two factors, three curves and three kinds of input make 18 saturators. The loop also makes
    // sure the curve table exists before the guard is set up.
    for (const int oversample : {2, 4})
        for (const CurveCase& c : curves())
            for (const ValidGeneratorInput& in : {ValidGeneratorInput(tone), ValidGeneratorInput(gone), ValidGeneratorInput(half)})
                generators.push_back(saturator(in, drive, c.curve, oversample));

    const auto segments = GeneratorHarness::variedSegments();
    // The guard is in force from here on, so set-up that allocates has to stay above it.
    AllocationGuard guard;
    h.pullRoots(generators, segments);
}

TEST(OversampledSaturatorDeathTest, OversamplingOtherThanTwoOrFourStopsTheProgram) {
    // Building the saturator is enough to stop the program; no block is pulled.
    for (const int oversample : {3, 1, 8, 0, -2}) {
        SCOPED_TRACE(oversample);
        EXPECT_DEATH(saturator(0.0, 1.0, SaturationCurve::tanhPreGain(), oversample), "oversampling factor must be 2 or 4");
    }
}

}  // namespace
}  // namespace fuzzmoor::test
