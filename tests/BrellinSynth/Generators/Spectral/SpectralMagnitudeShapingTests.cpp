// The stages that shape magnitudes only: blur, brickwall, gate, tilt,
// transfer curve, gain and harmonic enhancer, each on hand-made frames.
#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralBlur.h"
#include "BrellinSynth/Generators/Spectral/SpectralBrickwall.h"
#include "BrellinSynth/Generators/Spectral/SpectralGate.h"
#include "BrellinSynth/Generators/Spectral/SpectralHarmonicEnhance.h"
#include "BrellinSynth/Generators/Spectral/SpectralMagnitudeMap.h"
#include "BrellinSynth/Generators/Spectral/SpectralMagnitudeScale.h"
#include "BrellinSynth/Generators/Spectral/SpectralTilt.h"

#include "tests/BrellinSynth/Generators/Spectral/SpectralStageHarness.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/GeneratorChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
// Stands for unbounded corners and partial counts in the tests below.
constexpr double inf = std::numeric_limits<double>::infinity();

/// Interior magnitudes 1, 2, 3... (bin k holds k + 0.5 k^2 mod 7), phases k / 10.
FrameBins rampBins(int fftSize, float dc = -2.0f, float nyquist = 3.0f) {
    FrameBins bins{.dc = dc, .nyquist = nyquist};
    // Bin k gets 1 + k * k mod 7 + k / 4, so bins 1, 2 and 3 hold 2.25, 5.5 and 3.75. The values
    // jump up and down, which makes a wrong neighbour show, and they are at least 1, so a zeroed
    // bin can't be mistaken for a kept one. Entry 0 only keeps the index equal to the bin number;
    // DC travels in its own field.
    for (int k = 0; k < fftSize / 2; ++k) {
        bins.magnitudes.push_back(float(1 + (k * k) % 7) + 0.25f * float(k));
        bins.phases.push_back(0.1f * float(k % 30));
    }
    return bins;
}

// The mean is recomputed directly for each bin as a slow reference. DC and Nyquist neither change
// nor enter a neighbour's mean.
TEST(SpectralBlurTest, EachBinIsTheMeanOfTheWindowThatShrinksAtBothEnds) {
    for (const int n : {16, 2048}) {
        SCOPED_TRACE(n);
        StageHarness s;
        const FrameBins bins = rampBins(n);
        for (const int radius : {0, 1, 3}) {
            SCOPED_TRACE(radius);
            SpectralBlur blur(n, radius);
            auto frame = frameOf(n, bins);
            s.apply(blur, *frame);
            const int last = n / 2 - 1;
            for (int k = 1; k <= last; ++k) {
                double sum = 0.0;
                // At the edges the window loses bins and the divisor shrinks with it. For n = 16,
                // radius 3 and bin 1 it covers bins 1 to 4, so the mean is (2.25 + 5.5 + 3.75 + 4)
                // / 4 = 3.875. Dividing by the full 7 would darken both ends.
                const int from = std::max(1, k - radius), to = std::min(last, k + radius);
                for (int j = from; j <= to; ++j) sum += bins.magnitudes[j];
                const double mean = sum / (to - from + 1);
                ASSERT_NEAR(frame->magnitudes()[k], mean, 1e-6 * mean) << "bin " << k;
                // Radius 0 has to return the bits it was given, so the tolerance above is not
                // enough here.
                if (radius == 0) {
                    ASSERT_EQ(frame->magnitudes()[k], bins.magnitudes[k]);
                }
            }
            EXPECT_EQ(phasesOf(*frame), phasesOf(*frameOf(n, bins)));
            EXPECT_EQ(frame->dcValue(), -2.0f);
            EXPECT_EQ(frame->nyquistValue(), 3.0f);
        }
        // The radius is held to 0...n / 4 both in the constructor and in the setter: for n = 16,
        // requests for 16 and 9 both give 4, and -2 gives 0.
        SpectralBlur blur(n, n);
        EXPECT_EQ(blur.radius(), n / 4);
        blur.setRadius(n / 4 + 5);
        EXPECT_EQ(blur.radius(), n / 4);
        blur.setRadius(-2);
        EXPECT_EQ(blur.radius(), 0);
    }
}

TEST(SpectralBrickwallTest, EachModeZeroesItsBinsDcAndNyquist) {
    // N = 16 at 16 kHz: bin k at k kHz, Nyquist bin 8. `kept` marks bins 0...8
    // that keep their values ('k') and those zeroed ('0').
    struct Case {
        BrickwallMode mode;
        double low;
        std::optional<double> high;
        std::string kept;
    };
    const double nanHz = std::numeric_limits<double>::quiet_NaN();
    // Corners are rounded to bins and belong to the band, so bp from 2000 to 5000 keeps bins 2 to
    // 5 and br zeroes those same four. With the corners swapped the band is empty: bp keeps
    // nothing and br keeps everything. A finite corner beyond Nyquist is held to bin 8, while a
    // negative or NaN high corner, or an infinite low one, acts as 0.
    const std::vector<Case> cases = {
        {BrickwallMode::lp, 0, 3000, "kkkk00000"},
        {BrickwallMode::lp, 0, 3400, "kkkk00000"},  // between bins: the nearer
        {BrickwallMode::lp, 0, 3500, "kkkkk0000"},  // a half rounds away from zero
        {BrickwallMode::lp, 0, std::nullopt, "kkkkkkkkk"},  // half the rate: everything stays
        {BrickwallMode::lp, 0, 1e9, "kkkkkkkkk"},
        {BrickwallMode::lp, 0, nanHz, "k00000000"},
        {BrickwallMode::lp, 0, -5, "k00000000"},
        {BrickwallMode::hp, 3000, std::nullopt, "000kkkkkk"},
        {BrickwallMode::hp, 0, std::nullopt, "kkkkkkkkk"},
        {BrickwallMode::hp, inf, std::nullopt, "kkkkkkkkk"},
        {BrickwallMode::hp, 1e9, std::nullopt, "00000000k"},
        {BrickwallMode::bp, 2000, 5000, "00kkkk000"},
        {BrickwallMode::bp, 5000, 2000, "000000000"},
        {BrickwallMode::bp, 0, std::nullopt, "kkkkkkkkk"},
        {BrickwallMode::br, 2000, 5000, "kk0000kkk"},
        {BrickwallMode::br, 0, 8000, "000000000"},
        {BrickwallMode::br, 0, 0, "0kkkkkkkk"},
        {BrickwallMode::br, 5000, 2000, "kkkkkkkkk"},
    };
    StageHarness s;
    const FrameBins bins = rampBins(16);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.mode) << " " << c.low << "..." << c.high.value_or(-1));
        SpectralBrickwall wall({.fftSize = 16, .sampleRate = 16000.0, .mode = c.mode, .lowHz = c.low, .highHz = c.high});
        auto frame = frameOf(16, bins);
        s.apply(wall, *frame);
        const std::vector<float> before = signedBins(*frameOf(16, bins)), after = signedBins(*frame);
        std::string kept;
        // Spells the outcome as one letter per bin, so a failure shows where the edge landed. A
        // bin that was scaled rather than kept or cleared becomes '?', which no expected string
        // contains.
        for (std::size_t k = 0; k < after.size(); ++k) kept += after[k] == before[k] ? 'k' : (after[k] == 0.0f ? '0' : '?');
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(phasesOf(*frame), phasesOf(*frameOf(16, bins)));
    }
    // The corners are stored as written, and read at the next frame.
    SpectralBrickwall wall({.fftSize = 2048, .sampleRate = 48000.0, .mode = BrickwallMode::lp, .lowHz = 0.0});
    EXPECT_EQ(wall.highHz(), 24000.0);
    wall.setHighHz(2000.0);
    wall.setLowHz(-7.0);
    EXPECT_EQ(wall.lowHz(), -7.0);
    EXPECT_EQ(wall.binOf(2000.0f), 85) << "85.33 rounds to 85";
    auto frame = frameOf(2048, rampBins(2048));
    s.apply(wall, *frame);
    // The low pass keeps its corner bin: 85 stays and 86 is the first to go. The frame sees the
    // corner set after construction, so the setter alone is enough to move the edge.
    EXPECT_NE(frame->magnitudes()[85], 0.0f);
    EXPECT_EQ(frame->magnitudes()[86], 0.0f);
}

// The comparison uses the absolute value, and the gain leaves the sign alone: DC at -0.5 under a
// threshold of 1 and a floor of 0.5 becomes -0.25. Thresholds below 0 act as 0, which no magnitude
// is under, and floors are held to 0...1, so the gate can never amplify.
TEST(SpectralGateTest, BinsBelowTheThresholdTakeTheFloorGain) {
    StageHarness s;
    const FrameBins bins{.magnitudes = {0, 0.5f, 1.0f, 1.5f, 0.99f, 2, 0, 0.1f}, .phases = {0, 1, 2, 3, 4, 5, 6, 7}, .dc = -0.5f, .nyquist = 1.0f};
    struct Case {
        double threshold, floor;
        std::vector<float> expected;  // bins 0...8, DC and Nyquist signed
    };
    const std::vector<Case> cases = {
        {1.0, 1.0, {-0.5f, 0.5f, 1.0f, 1.5f, 0.99f, 2, 0, 0.1f, 1.0f}},
        {1.0, 0.0, {-0.0f, 0.0f, 1.0f, 1.5f, 0.0f, 2, 0, 0.0f, 1.0f}},  // equal to the threshold: kept
        {1.0, 0.5, {-0.25f, 0.25f, 1.0f, 1.5f, 0.495f, 2, 0, 0.05f, 1.0f}},
        {-3.0, 0.0, {-0.5f, 0.5f, 1.0f, 1.5f, 0.99f, 2, 0, 0.1f, 1.0f}},  // below 0: 0
        {1.6, 7.0, {-0.5f, 0.5f, 1.0f, 1.5f, 0.99f, 2, 0, 0.1f, 1.0f}},   // floor above 1: 1
        {1.6, -1.0, {-0.0f, 0, 0, 0, 0, 2, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.threshold << " " << c.floor);
        SpectralGate gate(16, c.threshold, c.floor);
        auto frame = frameOf(16, bins);
        s.apply(gate, *frame);
        // Exact comparison works because a bin is either left alone or multiplied once by the
        // floor. A cleared negative DC may come out as -0, which compares equal to 0.
        EXPECT_EQ(signedBins(*frame), c.expected);
        EXPECT_EQ(phasesOf(*frame), phasesOf(*frameOf(16, bins)));
    }
    // Decibels here are for amplitude: 10^(-20 / 20) = 0.1, where a power scale would give 0.01.
    EXPECT_EQ(SpectralGate::fromDecibels(16, -20.0, 0.0)->threshold(), 0.1f);
    SpectralGate gate(2048, 0.0, 0.0);
    gate.setFloor(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(gate.floor(), 1.0) << "NaN lowers nothing";
    // Like the NaN floor, a NaN threshold turns into the setting that lets everything through.
    gate.setThreshold(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(gate.threshold(), 0.0);
}

// The gain is 2^(slope / 6 * octaves from the pivot), so a slope of 6 gives exactly 2 per octave.
// The strict decibel value, 10^(6 / 20) = 1.9953, would miss the tolerance of 1e-6.
TEST(SpectralTiltTest, GainsDoublePerOctaveAtSixDecibelsAndAreOneAtThePivot) {
    StageHarness s;
    for (const int n : {16, 2048}) {
        SCOPED_TRACE(n);
        const double rate = 1000.0 * n;  // bin k at k kHz
        SpectralTilt flat({.fftSize = n, .sampleRate = rate, .slope = 0.0, .pivotHz = 3000.0});
        for (int k = 0; k <= n / 2; ++k) ASSERT_EQ(flat.gain(k), 1.0f) << k;
        SpectralTilt tilt({.fftSize = n, .sampleRate = rate, .slope = 6.0, .pivotHz = 2000.0});
        // DC lies infinitely many octaves below the pivot, so it has no usable gain of its own and
        // is left at 1.
        EXPECT_EQ(tilt.gain(0), 1.0f);
        EXPECT_NEAR(tilt.gain(2), 1.0, 1e-6);
        EXPECT_NEAR(tilt.gain(4), 2.0, 1e-6);
        EXPECT_NEAR(tilt.gain(1), 0.5, 1e-6);
        const FrameBins bins = rampBins(n);
        auto frame = frameOf(n, bins);
        s.apply(tilt, *frame);
        EXPECT_EQ(frame->dcValue(), -2.0f);
        // Nyquist is tilted like an interior bin. For n = 16 it sits at 8 kHz, two octaves above
        // the pivot, so its gain is about 4.
        EXPECT_EQ(frame->nyquistValue(), 3.0f * tilt.gain(n / 2));
        for (int k = 1; k < n / 2; ++k) ASSERT_EQ(frame->magnitudes()[k], bins.magnitudes[k] * tilt.gain(k)) << k;
    }
}

// A one-channel buffer with one frame per curve point. Note that setValue takes the value first
// and the frame index second.
std::shared_ptr<BrellinBuffer> curveOf(const std::vector<double>& samples) {
    auto curve = std::make_shared<BrellinBuffer>(std::int64_t(samples.size()), 1);
    for (std::size_t i = 0; i < samples.size(); ++i) curve->setValue(samples[i], std::int64_t(i));
    return curve;
}

TEST(SpectralMagnitudeMapTest, ACurveMapsMagnitudesOverTheStrongestBinFromTheNextFrame) {
    StageHarness s;
    for (const int n : {16, 2048}) {
        SCOPED_TRACE(n);
        const FrameBins bins = rampBins(n);
        // Two points and five points on the same straight line must both leave magnitudes as they
        // were, so the curve is read by position between its ends and not by a fixed number of
        // points.
        for (const auto& line : {std::vector<double>{0.0, 1.0}, std::vector<double>{0.0, 0.25, 0.5, 0.75, 1.0}}) {
            SpectralMagnitudeMap map(curveOf(line), 0.0);
            auto frame = frameOf(n, bins);
            s.apply(map, *frame);
            for (int k = 1; k < n / 2; ++k) ASSERT_NEAR(frame->magnitudes()[k], bins.magnitudes[k], 1e-6 * bins.magnitudes[k]) << k;
            EXPECT_EQ(frame->dcValue(), -2.0f);
        }
    }
    // Squares: the strongest bin stays, a bin of half its magnitude goes to a quarter.
    SpectralMagnitudeMap map(curveOf({0.0, 0.25, 1.0}), 0.5);
    auto frame = frameOf(8, {.magnitudes = {0, 4, 2, 1}});
    s.apply(map, *frame);
    EXPECT_EQ(signedBins(*frame), (std::vector<float>{0, 4, 1, 0.5f, 0}));  // 1 lies between 0 and 0.25: 0.125 x 4
    // The peak has to exceed the floor of 0.5 before the curve applies. If this frame were mapped,
    // its second bin would drop from 0.25 to 0.125.
    auto quiet = frameOf(8, {.magnitudes = {0, 0.5f, 0.25f}});
    s.apply(map, *quiet);
    EXPECT_EQ(signedBins(*quiet), (std::vector<float>{0, 0.5f, 0.25f, 0, 0})) << "a peak at the floor: untouched";

    // A swapped curve plays from the next frame; none passes frames untouched.
    ASSERT_TRUE(map.setBuffer(curveOf({1.0, 1.0}), s.engine()));
    auto next = frameOf(8, {.magnitudes = {0, 4, 2, 1}});
    s.apply(map, *next);
    // A constant curve of 1 lifts the interior bins to the peak, even the weakest. DC and Nyquist
    // stay at 0, which shows that the curve doesn't touch them.
    EXPECT_EQ(signedBins(*next), (std::vector<float>{0, 4, 4, 4, 0}));
    ASSERT_TRUE(map.setBuffer(nullptr, s.engine()));
    auto passed = frameOf(8, {.magnitudes = {0, 4, 2, 1}});
    s.apply(map, *passed);
    EXPECT_EQ(signedBins(*passed), (std::vector<float>{0, 4, 2, 1, 0}));
    // The ninth post before a frame is refused and reported.
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(map.setBuffer(curveOf({0.0, 1.0}), s.engine())) << i;
    // Checked before the ninth post, so the warning seen afterwards can only come from the refusal
    // and not from the eight accepted posts.
    EXPECT_FALSE(sawBufferSlotWarning(s.harness()));
    EXPECT_FALSE(map.setBuffer(curveOf({0.0, 1.0}), s.engine()));
    EXPECT_TRUE(sawBufferSlotWarning(s.harness()));
}

TEST(SpectralMagnitudeScaleTest, ScalesEveryBinOfAFrameOfAnySize) {
    StageHarness s;
    // This stage is built without a transform size, so the same object serves both lengths. DC and
    // Nyquist scale too, sign included: -2 becomes -1. Halving is exact in binary floating point,
    // hence the exact comparison.
    SpectralMagnitudeScale scale(0.5f);
    for (const int n : {16, 2048}) {
        const FrameBins bins = rampBins(n);
        auto frame = frameOf(n, bins);
        s.apply(scale, *frame);
        const std::vector<float> before = signedBins(*frameOf(n, bins)), after = signedBins(*frame);
        for (std::size_t k = 0; k < after.size(); ++k) ASSERT_EQ(after[k], 0.5f * before[k]) << k;
    }
    scale.setScale(2.0f);
    EXPECT_EQ(scale.scale(), 2.0f);
}

TEST(SpectralHarmonicEnhanceTest, ABinAddsItsPartialsUpToNyquistAndOddCountsChangeNothing) {
    StageHarness s;
    // Puts a single magnitude of 6 in an otherwise empty interior, so whatever else shows up was
    // added by the stage. DC and Nyquist start at 1 to reveal any change to them.
    const auto enhanced = [&](int n, int bin, double partials, double ratio, double strength) {
        SpectralHarmonicEnhance enhance({.fftSize = n, .numPartials = partials, .ratio = ratio, .strength = strength});
        FrameBins bins{.magnitudes = std::vector<float>(std::size_t(n / 2), 0.0f), .dc = 1.0f, .nyquist = 1.0f};
        bins.magnitudes[std::size_t(bin)] = 6.0f;
        auto frame = frameOf(n, bins);
        s.apply(enhance, *frame);
        return signedBins(*frame);
    };
    std::vector<float> expected(1025, 0.0f);
    expected[0] = expected[1024] = 1.0f;
    expected[100] = 6.0f;
    // These four calls share the untouched spectrum and must run before the partials are written
    // into expected below.
    EXPECT_EQ(enhanced(2048, 100, 1.0, 1.0, 1.0), expected) << "ratio 1";
    EXPECT_EQ(enhanced(2048, 100, 0.9, 2.0, 1.0), expected) << "fewer than 1 partial";
    EXPECT_EQ(enhanced(2048, 100, std::numeric_limits<double>::quiet_NaN(), 2.0, 1.0), expected) << "NaN partials";
    EXPECT_EQ(enhanced(2048, 100, -inf, 2.0, 1.0), expected);
    // Partial p of bin k lands on bin k * ratio * p with strength / p of its magnitude: 100 * 2 *
    // 1, 2 and 3 receive 6, 3 and 2. Partials are computed from the incoming magnitudes: if the 6
    // just added at bin 200 counted as a source, bin 400 would gain another 6.
    expected[200] = 6.0f;
    expected[400] = 3.0f;
    expected[600] = 2.0f;
    EXPECT_EQ(enhanced(2048, 100, 3.0, 2.0, 1.0), expected);
    // Partials past Nyquist stop the bin's run; any count past N/2 acts as N/2.
    std::vector<float> high(33, 0.0f);
    high[0] = high[32] = 1.0f;
    high[7] = 6.0f;
    // For bin 7 the partials fall on 14, 28 and 42. The last lies beyond Nyquist at bin 32, so it
    // is dropped and not folded back or held to the edge.
    high[14] = 6.0f;
    high[28] = 3.0f;
    EXPECT_EQ(enhanced(64, 7, 3.0, 2.0, 1.0), high);
    // Huge and infinite counts must give the same spectrum as 32, which is N / 2 here, so the
    // count is limited before it becomes an integer or a loop bound.
    for (const double count : {32.0, 1e30, inf}) EXPECT_EQ(enhanced(64, 7, count, 2.0, 1.0), high) << count;
}

// Most settings here would visibly change a frame they were applied to: the band is empty, the
// gate closes on anything under 100 and the scale is 0. An untouched frame therefore shows that
// the stage stepped aside.
TEST(SpectralMagnitudeShapingTest, FramesOfAnotherSizeOrInvalidPassAndNothingAllocates) {
    StageHarness s;
    std::vector<std::shared_ptr<SpectralProcessor>> stages = {
        std::make_shared<SpectralBlur>(16, 2),
        std::make_shared<SpectralBrickwall>(SpectralBrickwall::Parameters{.fftSize = 16, .sampleRate = 16000.0, .mode = BrickwallMode::bp, .lowHz = 9000.0, .highHz = 100.0}),
        std::make_shared<SpectralGate>(16, 100.0, 0.0),
        std::make_shared<SpectralTilt>(SpectralTilt::Parameters{.fftSize = 16, .sampleRate = 16000.0, .slope = 6.0, .pivotHz = 1000.0}),
        std::make_shared<SpectralMagnitudeMap>(curveOf({1.0, 1.0}), 0.0),
        std::make_shared<SpectralMagnitudeScale>(0.0f),
        std::make_shared<SpectralHarmonicEnhance>(SpectralHarmonicEnhance::Parameters{.fftSize = 16, .numPartials = 3, .ratio = 2, .strength = 1})};
    const FrameBins bins = rampBins(32);
    auto other = frameOf(32, bins);
    auto invalid = frameOf(16, rampBins(16));
    invalid->invalidate();
    auto own = frameOf(16, rampBins(16));
    // Stages and frames are built before the guard starts, so only the processing is watched for
    // heap use. The valid frame of the right size is there to run the working path under the
    // guard; its values are not compared.
    AllocationGuard guard;
    for (std::size_t i = 0; i < stages.size(); ++i) {
        s.apply(*stages[i], *invalid);
        s.apply(*stages[i], *own);
        // The map and the scale take any size.
        if (i < 4 || i == 6) s.apply(*stages[i], *other);
    }
    // The comparisons below build vectors, which allocate, so the guard has to be paused before
    // they run.
    AllocationGuard::Pause bookkeeping;
    EXPECT_EQ(signedBins(*other), signedBins(*frameOf(32, bins)));
    EXPECT_EQ(signedBins(*invalid), signedBins(*frameOf(16, rampBins(16))));
}

TEST(SpectralMagnitudeShapingDeathTest, ValuesOutsideTheLimitsMakeNoStage) {
    // Sizes fail in two ways across these cases: 12 and 6 are not powers of two, while 2 is one
    // but too small.
    EXPECT_DEATH(SpectralBlur(12, 1), "power of two of at least 4");
    EXPECT_DEATH(SpectralBrickwall({.fftSize = 16, .sampleRate = 0.0}), "sample rate must be above 0");
    EXPECT_DEATH(SpectralGate(2, 0.0, 0.0), "power of two of at least 4");
    // The pivot of 8000 Hz is exactly half the sample rate, so the upper limit itself is already
    // refused.
    EXPECT_DEATH(SpectralTilt({.fftSize = 16, .sampleRate = 16000.0, .pivotHz = 8000.0}), "pivot must lie above 0");
    // One point spans no range to interpolate over, and the next case has enough frames but two
    // channels.
    EXPECT_DEATH(SpectralMagnitudeMap(curveOf({1.0}), 0.0), "mono with at least 2 frames");
    EXPECT_DEATH(SpectralMagnitudeMap(std::make_shared<BrellinBuffer>(4, 2), 0.0), "mono with at least 2 frames");
    EXPECT_DEATH(SpectralHarmonicEnhance({.fftSize = 6}), "power of two of at least 4");
}

}  // namespace
}  // namespace fuzzmoor::test
