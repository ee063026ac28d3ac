// The compressor and the expander: their static curves at both rates, one
// table; how the smoothed gain moves and ramps; which sample of a parameter
// generator counts; NaN and silence; the same bits whole or cut into segments.
#include "BrellinSynth/Generators/Dynamics/Compressor.h"
#include "BrellinSynth/Generators/Dynamics/DynamicsSupport.h"
#include "BrellinSynth/Generators/Dynamics/Expander.h"
#include "Platform/Vector.h"

#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Serves both as a ratio that must act as 1 and as a bad input sample. NaN equals nothing, not
// even itself, so an output expected to be NaN is checked with std::isnan.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Amplitude decibels, 20 to a factor of ten: -6 dB is about 0.501. toDb of a negative ratio is
// NaN, which fails a NEAR check.
double fromDb(double db) { return std::pow(10.0, db / 20.0); }
double toDb(double ratio) { return 20.0 * std::log10(ratio); }

// With an input of 0.7, about -3.1 dBFS, the level is 8.9 dB over the threshold. The 4:1 slope of
// -0.75 takes off 6.7 dB and the makeup adds 4, so the gain settles near -2.7 dB. Non-zero attack
// and release keep the gain moving over many samples, which the segment test relies on.
Compressor::Parameters compressorOn(ValidGeneratorInput in) {
    return {.in = in, .threshold = -12.0, .ratio = 4.0, .attack = 0.01, .release = 0.1, .kneeWidth = 0.0,
            .makeupGain = 4.0};
}
// With an input of 0.01, -40 dBFS, the level lies 20 dB under the threshold and well past the 3 dB
// lower half of the knee, so ratio 0.5, a slope of 1/0.5 - 1 = 1, settles at 20 dB of reduction.
Expander::Parameters expanderOn(ValidGeneratorInput in) {
    return {.in = in, .threshold = -20.0, .ratio = 0.5, .attack = 0.01, .release = 0.1, .kneeWidth = 6.0};
}

FUZZMOOR_CONFORMANCE_ROW(CompressorAudio) {
    ConformanceRow row;
    row.name = "Compressor.Audio";
    row.make = [](GeneratorHarness&) { return std::make_shared<Compressor::Audio>(compressorOn(TestSource::constant(0.7))); };
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(CompressorControl) {
    ConformanceRow row;
    row.name = "Compressor.Control";
    row.make = [](GeneratorHarness&) { return std::make_shared<Compressor::Control>(compressorOn(TestSource::constant(0.7))); };
    // The audio rows keep the default class. The control form steps its gain once per pull, so its
    // samples depend on how long the pulls are.
    row.rateClass = RateClass::blockRateControl;
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(ExpanderAudio) {
    ConformanceRow row;
    row.name = "Expander.Audio";
    row.make = [](GeneratorHarness&) { return std::make_shared<Expander::Audio>(expanderOn(TestSource::constant(0.01))); };
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(ExpanderControl) {
    ConformanceRow row;
    row.name = "Expander.Control";
    row.make = [](GeneratorHarness&) { return std::make_shared<Expander::Control>(expanderOn(TestSource::constant(0.01))); };
    row.rateClass = RateClass::blockRateControl;
    return row;
}

// Each call is a new pull of one segment, so the state in g carries over and a second call shows
// what the first left behind.
std::vector<double> pullOnce(GeneratorHarness& h, const std::shared_ptr<Generator>& g, int count = 512) {
    return h.pull(g, GeneratorHarness::Segment{.length = count}).channel(0);
}

// ---- The static curves -----------------------------------------------------------

struct CurveCase {
    // Also becomes the suffix of the test's name, so it must be unique and use only letters,
    // digits and underscores.
    std::string name;
    bool expander;
    double threshold;
    double ratio;
    double kneeWidth;
    // Read for the compressor only; the expander cases set it to 0.
    double makeup;
    /// A constant input at this level, dBFS.
    double levelDb;
    /// Its gain once settled, dB.
    double gainDb;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would print as raw
// bytes.
void PrintTo(const CurveCase& c, std::ostream* os) { *os << c.name; }

/// At ratio 4 the slope is 1/4 - 1.
constexpr double s4 = 0.25 - 1.0;

// Attack and release are zero in all four variants, so the smoothing drops out and only the curve
// is measured.
std::shared_ptr<Generator> makeForCurve(const CurveCase& c, ValidGeneratorInput in, bool control) {
    if (c.expander) {
        const Expander::Parameters p{.in = in, .threshold = c.threshold, .ratio = c.ratio, .attack = 0.0,
                                     .release = 0.0, .kneeWidth = c.kneeWidth};
        if (control) return std::make_shared<Expander::Control>(p);
        return std::make_shared<Expander::Audio>(p);
    }
    const Compressor::Parameters p{.in = in, .threshold = c.threshold, .ratio = c.ratio, .attack = 0.0, .release = 0.0,
                                   .kneeWidth = c.kneeWidth, .makeupGain = c.makeup};
    if (control) return std::make_shared<Compressor::Control>(p);
    return std::make_shared<Compressor::Audio>(p);
}

class DynamicsCurveTest : public testing::TestWithParam<CurveCase> {};

// Instant attack and release: the gain is the curve's at once. The control
// rate ramps there over its first pull and holds it in the second.
TEST_P(DynamicsCurveTest, ASteadyLevelGetsTheCurvesGainAtBothRates) {
    const CurveCase& c = GetParam();
    const double x = -fromDb(c.levelDb);  // a negative input: the level is of |x|
    for (const bool control : {false, true}) {
        SCOPED_TRACE(control ? "control" : "audio");
        GeneratorHarness h;
        const auto g = makeForCurve(c, x, control);
        // The output of this pull is dropped: in it the control form is still ramping from its
        // starting gain, so only the second pull shows the settled value at each index.
        pullOnce(h, g);
        const std::vector<double> out = pullOnce(h, g);
        // First, middle and last sample, so a ramp still running would show as a difference
        // between them. Dividing by x cancels the negative sign; an output of flipped polarity
        // would give the logarithm of a negative number and fail.
        for (const int i : {0, 255, 511}) EXPECT_NEAR(toDb(out[i] / x), c.gainDb, 1e-9) << "sample " << i;
    }
}

// The knee cases follow a square law over the width W = 6: at the threshold the gain is slope * 3
// * 3 / 12 = 0.75 * slope, at the lower end 0, and at the upper end slope * 6 * 6 / 12 = 3 *
// slope, the hard line's value, so both ends join without a step. A gate stops at -120 dB: 1 dB
// under a hard threshold already gives all of it, and the middle of a knee a quarter, -30 dB.
// Ratios on the wrong side of 1 and NaN act as 1; a negative expander ratio acts as 0.
INSTANTIATE_TEST_SUITE_P(
    Dynamics, DynamicsCurveTest,
    testing::Values(
        // 6 dB over a -12 dB threshold at 4:1 keeps 1.5 dB of it: -10.5 dBFS.
        CurveCase{"CompressorAboveThreshold", false, -12, 4, 0, 0, -6, -4.5},
        CurveCase{"CompressorBelowThresholdOnlyMakeup", false, -12, 4, 0, 4, -30, 4},
        CurveCase{"CompressorKneeAtThreshold", false, -12, 4, 6, 0, -12, 0.75 * s4},
        CurveCase{"CompressorKneeLowerEnd", false, -12, 4, 6, 0, -15, 0},
        CurveCase{"CompressorKneeUpperEnd", false, -12, 4, 6, 0, -9, 3 * s4},
        CurveCase{"CompressorRatioBelowOneActsAsOne", false, -12, 0.5, 0, 2, 0, 2},
        CurveCase{"CompressorNanRatioActsAsOne", false, -12, nan, 0, 2, 0, 2},
        CurveCase{"CompressorNegativeKneeIsHard", false, -12, 4, -6, 0, -13, 0},
        CurveCase{"ExpanderTwoToOneBelow", true, -40, 0.5, 0, 0, -50, -10},
        CurveCase{"ExpanderNothingAbove", true, -40, 0.5, 0, 0, -30, 0},
        CurveCase{"ExpanderGateBelowKnee", true, -40, 0, 6, 0, -50, -120},
        CurveCase{"ExpanderGateKneeAtThreshold", true, -40, 0, 6, 0, -40, -30},
        CurveCase{"ExpanderNegativeRatioGates", true, -40, -3, 0, 0, -41, -120},
        CurveCase{"ExpanderRatioOneDoesNothing", true, -40, 1, 0, 0, -60, 0},
        CurveCase{"ExpanderRatioAboveOneDoesNothing", true, -40, 4, 0, 0, -60, 0},
        CurveCase{"ExpanderNanRatioDoesNothing", true, -40, nan, 6, 0, -60, 0}),
    [](const testing::TestParamInfo<CurveCase>& info) { return info.param.name; });

TEST(DynamicsCurveTest, SilenceSettlesTheCompressorAtItsMakeupAndTheExpanderAtItsFloor) {
    GeneratorHarness h;
    auto compressor = std::make_shared<Compressor::Audio>(Compressor::Parameters{
        .in = 0.0, .threshold = -12.0, .ratio = 4.0, .attack = 0.0, .release = 0.0, .kneeWidth = 0.0, .makeupGain = 6.0});
    auto expander = std::make_shared<Expander::Audio>(Expander::Parameters{
        .in = 0.0, .threshold = -40.0, .ratio = 0.5, .attack = 0.0, .release = 0.0, .kneeWidth = 0.0});
    // Zero times a finite gain is zero, so the samples prove nothing about the gain, and it has to
    // be read through gain().
    EXPECT_EQ(pullOnce(h, compressor), std::vector<double>(512, 0.0));
    pullOnce(h, expander);
    EXPECT_NEAR(toDb(compressor->gain()), 6.0, 1e-12);
    // The -180 dB floor lies 140 dB under the threshold; at 2:1 the slope is 1.
    EXPECT_NEAR(toDb(expander->gain()), -140.0, 1e-9);
}

// Samples where a law changes nothing skip the logarithm; next to the knee,
// on both sides of where the shortcut stops, the output has the full path's
// bits: the level in dB, the law, the power of ten, the makeup.
TEST(DynamicsCurveTest, SamplesNextToTheKneeGetTheFullFormulasBits) {
    constexpr double threshold = -12.0;
    constexpr double halfKnee = 0.0;  // hard: a level 1e-11 dB over changes the gain
    constexpr double makeupDb = 4.0;
    const auto edge = [](double db) { return std::pow(10.0, db / 20.0); };
    const auto magnitudes = [](double around) {
        std::vector<double> m;
        // 512 values, one whole block, with a relative spacing of 1e-14, so they reach about
        // 2.2e-11 dB to each side of the edge. That is still far coarser than the spacing of
        // doubles, so neighbours stay distinct. The alternating sign sends half of them through
        // the absolute value.
        for (int k = -256; k < 256; ++k) m.push_back(around * (1.0 + k * 1e-14) * (k % 2 == 0 ? 1.0 : -1.0));
        return m;
    };
    // The law is a generic argument because CompressorLaw and ExpanderLaw are separate types with
    // a gainDb in common. The expander passes a makeup of 1.0, which leaves the bits of the
    // product as they are.
    const auto check = [](const std::shared_ptr<Generator>& g, const std::vector<double>& x, const auto& law,
                          double makeup) {
        GeneratorHarness h;
        const std::vector<double> out = pullOnce(h, g);
        for (std::size_t i = 0; i < x.size(); ++i) {
            // The grouping is part of the expectation: gain times makeup first, the sample last.
            // Another order could round differently, and so could std::pow in place of
            // platform::exp10.
            const double want = x[i] * (platform::exp10(law.gainDb(dynamics::levelDb(x[i])) / 20.0) * makeup);
            ASSERT_EQ(std::memcmp(&out[i], &want, sizeof want), 0) << "x " << x[i];
        }
    };
    // The compressor changes nothing up to the lower end of its knee, so its samples lie around
    // that edge. The expander changes nothing from the upper end on, so its samples lie around
    // threshold + halfKnee. With a hard knee both edges are the threshold itself.
    const std::vector<double> low = magnitudes(edge(threshold - halfKnee));
    auto lowSource = std::make_shared<TestSource>(1, [low](int, std::int64_t i) { return low[i]; });
    check(std::make_shared<Compressor::Audio>(Compressor::Parameters{.in = lowSource, .threshold = threshold, .ratio = 4.0,
                                                                     .attack = 0.0, .release = 0.0, .kneeWidth = 2 * halfKnee,
                                                                     .makeupGain = makeupDb}),
          low, dynamics::CompressorLaw::of(threshold, 4.0, 2 * halfKnee), platform::exp10(makeupDb / 20.0));
    const std::vector<double> high = magnitudes(edge(threshold + halfKnee));
    auto highSource = std::make_shared<TestSource>(1, [high](int, std::int64_t i) { return high[i]; });
    check(std::make_shared<Expander::Audio>(Expander::Parameters{.in = highSource, .threshold = threshold, .ratio = 0.5,
                                                                 .attack = 0.0, .release = 0.0, .kneeWidth = 2 * halfKnee}),
          high, dynamics::ExpanderLaw::of(threshold, 0.5, 2 * halfKnee), 1.0);
}

// ---- The smoothed gain -------------------------------------------------------------

TEST(DynamicsGainTest, TheGainFallsWithTheAttackAndRisesWithTheReleaseTimeConstant) {
    GeneratorHarness h;
    // -6 dBFS for one block, then -30 dBFS: 4.5 dB of reduction, then none.
    auto in = std::make_shared<TestSource>(1, [](int compute, int, std::int64_t) {
        return compute == 1 ? fromDb(-6.0) : fromDb(-30.0);
    });
    auto compressor = std::make_shared<Compressor::Audio>(Compressor::Parameters{
        .in = in, .threshold = -12.0, .ratio = 4.0, .attack = 0.001, .release = 0.002, .kneeWidth = 0.0, .makeupGain = 0.0});
    const double low = fromDb(-4.5);
    const std::vector<double> fall = pullOnce(h, compressor);
    // One time constant is 48 samples: 1 - 1/e of the way.
    EXPECT_NEAR((1.0 - fall[47] / fromDb(-6.0)) / (1.0 - low), 1.0 - std::exp(-1.0), 1e-12);
    // 512 samples are about 10.7 attack constants, so what is left of the way is roughly 0.4 *
    // e^-10.7, near 1e-5. The rise is measured from this value and not from low, since even that
    // small rest would break the 1e-12 tolerance.
    const double reached = compressor->gain();
    EXPECT_NEAR(reached, low, 1e-4);
    const std::vector<double> rise = pullOnce(h, compressor);
    // A release of 0.002 s is 96 samples, so index 95 holds the gain after 96 steps. The quiet
    // level is under the threshold, which makes the target 1.
    EXPECT_NEAR((rise[95] / fromDb(-30.0) - reached) / (1.0 - reached), 1.0 - std::exp(-1.0), 1e-12);
}

TEST(DynamicsGainTest, TheControlRateStepsOncePerPullAndRampsTheGainToItOnTheLastSample) {
    GeneratorHarness h;
    const double x = fromDb(-6.0);
    auto compressor = std::make_shared<Compressor::Control>(Compressor::Parameters{
        .in = x, .threshold = -12.0, .ratio = 4.0, .attack = 0.01, .release = 0.1, .kneeWidth = 0.0, .makeupGain = 0.0});
    const double a = std::exp(-1.0 / 480.0);  // the per-sample coefficient, once per pull
    const double target = fromDb(-4.5);
    // The gain starts at 1. With a near 0.99792 the first step covers only 0.2 % of the way to
    // 0.596 and ends at about 0.99916. The form of the expression matters, because the results are
    // compared exactly.
    const double first = target * (1.0 - a) + 1.0 * a;
    const std::vector<double> out = pullOnce(h, compressor);
    // The ramp is linear and moves already on its first sample, by 1/512 of the change. The last
    // sample is left to the exact checks: it must land on the new gain with no rounding left over
    // from the ramp.
    for (int i = 0; i < 511; ++i) ASSERT_NEAR(out[i], x * (1.0 + (i + 1) * (first - 1.0) / 512.0), 1e-15) << i;
    EXPECT_EQ(out[511], x * first);
    EXPECT_EQ(compressor->previousOutputValue(), x * first);
    EXPECT_EQ(compressor->gain(), first);
    const double second = target * (1.0 - a) + first * a;
    // A pull of 64 samples makes the same single step as one of 512, and its ramp is complete at
    // index 63.
    EXPECT_EQ(pullOnce(h, compressor, 64)[63], x * second);
}

TEST(DynamicsGainTest, AParameterGeneratorCountsWithItsLastSampleOnly) {
    // Every sample but the last would compress hard.
    auto lastOnly = [](double last, double rest) {
        return std::make_shared<TestSource>(1, [=](int, std::int64_t i) { return i == 511 ? last : rest; });
    };
    auto in = TestSource::sine({.frequency = 441.0, .amplitude = 0.9});
    GeneratorHarness h;
    auto byGenerators = std::make_shared<Compressor::Audio>(Compressor::Parameters{
        .in = in, .threshold = lastOnly(-12.0, -60.0), .ratio = lastOnly(4.0, 20.0), .attack = lastOnly(0.01, 0.0),
        .release = lastOnly(0.1, 0.0), .kneeWidth = lastOnly(3.0, 0.0), .makeupGain = lastOnly(4.0, 30.0)});
    auto byConstants = std::make_shared<Compressor::Audio>(Compressor::Parameters{
        .in = in, .threshold = -12.0, .ratio = 4.0, .attack = 0.01, .release = 0.1, .kneeWidth = 3.0, .makeupGain = 4.0});
    // Both compressors are pulled within one segment and so read the same stretch of the sine. Two
    // separate pulls would move the source on in between, and the outputs could not be compared.
    h.beginSegment({.length = 512});
    EXPECT_EQ(h.pullAgain(byGenerators).channel(0), h.pullAgain(byConstants).channel(0));
}

TEST(DynamicsGainTest, ANanSampleComesOutNanAndCountsAsNoReduction) {
    GeneratorHarness h;
    auto in = std::make_shared<TestSource>(1, [](int compute, int, std::int64_t i) {
        // The NaN sits on the last sample of the second pull, so gain(), read after that pull, is
        // the gain this very sample set.
        return compute == 2 && i == 511 ? nan : 0.5;
    });
    auto compressor = std::make_shared<Compressor::Audio>(Compressor::Parameters{
        .in = in, .threshold = -12.0, .ratio = 4.0, .attack = 0.0, .release = 0.0, .kneeWidth = 0.0, .makeupGain = 0.0});
    // 0.5 is -6.02 dBFS, 5.98 dB over the threshold, so the reduction is about 4.48 dB and the
    // gain 0.597.
    const double reduced = fromDb(s4 * (20.0 * std::log10(0.5) + 12.0));
    EXPECT_NEAR(pullOnce(h, compressor)[511], 0.5 * reduced, 1e-15);
    const std::vector<double> out = pullOnce(h, compressor);
    EXPECT_TRUE(std::isnan(out[511]));
    EXPECT_EQ(compressor->gain(), 1.0) << "the NaN sample's target: no reduction";
    // With zero attack the gain is back at its reduced value on the very first sample; a NaN held
    // in the smoothing state would have spread to the samples after it.
    EXPECT_NEAR(pullOnce(h, compressor)[0], 0.5 * reduced, 1e-15) << "the NaN left nothing behind";
}

TEST(DynamicsGainTest, ASignalWithoutAChannelGivesSilenceAndKeepsTheGain) {
    GeneratorHarness h;
    auto in = TestSource::constant(0.5);
    // Both compressors hold the same source object, so changing its returns field later cuts off
    // both.
    auto audio = std::make_shared<Compressor::Audio>(compressorOn(in));
    auto control = std::make_shared<Compressor::Control>(compressorOn(in));
    h.beginSegment({.length = 512});
    h.pullAgain(audio);
    h.pullAgain(control);
    // Taken after a block above the threshold has moved the gains, so a gain that was reset
    // instead of kept would show.
    const double audioGain = audio->gain();
    const double controlGain = control->gain();
    in->returns = TestSource::Returns::noChannel;
    h.beginSegment({.length = 512});
    EXPECT_EQ(h.pullAgain(audio).channel(0), std::vector<double>(512, 0.0));
    EXPECT_EQ(h.pullAgain(control).channel(0), std::vector<double>(512, 0.0));
    EXPECT_EQ(audio->gain(), audioGain);
    EXPECT_EQ(control->gain(), controlGain);
    EXPECT_EQ(control->previousOutputValue(), 0.0);
}

// ---- Segments ----------------------------------------------------------------------

TEST(DynamicsSegmentTest, TheAudioRatesGiveTheSameBitsWholeOrCutIntoSegments) {
    // The control forms are absent because they step once per pull, so cutting a block changes
    // their gain.
    const std::function<std::shared_ptr<Generator>(ValidGeneratorInput)> makers[] = {
        [](ValidGeneratorInput in) { return std::make_shared<Compressor::Audio>(compressorOn(in)); },
        [](ValidGeneratorInput in) { return std::make_shared<Expander::Audio>(expanderOn(in)); },
    };
    for (const auto& make : makers) {
        // Harness, source and generator are built anew for each run, so the two runs start alike
        // and differ only in their segments.
        const auto run = [&](const std::vector<GeneratorHarness::Segment>& segments) {
            GeneratorHarness h;
            // A note that swells and fades, through both sides of each threshold.
            auto in = std::make_shared<TestSource>(1, [](int, std::int64_t i) {
                // The rectified 15 Hz envelope repeats every 1600 samples, so the 2048 samples
                // pulled hold one whole swell and fade and the start of the next.
                const double t = static_cast<double>(i) / 48000.0;
                return std::sin(2.0 * 3.14159265358979 * 220.0 * t) * std::fabs(std::sin(2.0 * 3.14159265358979 * 15.0 * t));
            });
            // Lets i count on from block to block. Starting over with each block, the signal would
            // never get past sample 511, short of the envelope's peak at 800.
            in->running = true;
            const auto g = make(in);
            std::vector<double> out;
            for (int b = 0; b < 4; ++b)
                for (const auto& p : h.pull(g, segments)) out.insert(out.end(), p.channel(0).begin(), p.channel(0).end());
            return out;
        };
        const std::vector<double> whole = run(GeneratorHarness::splitBlock(512));
        const std::vector<double> split = run(GeneratorHarness::splitBlock(512, {1, 300}));
        // The sizes are compared first so that the loop cannot read past the end of the shorter
        // vector.
        ASSERT_EQ(whole.size(), split.size());
        for (std::size_t n = 0; n < whole.size(); ++n)
            ASSERT_EQ(std::memcmp(&whole[n], &split[n], sizeof(double)), 0) << "sample " << n;
    }
}

}  // namespace
}  // namespace fuzzmoor::test
