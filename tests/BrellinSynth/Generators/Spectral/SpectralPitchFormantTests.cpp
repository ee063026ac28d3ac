// The phase-vocoder pitch shifter and the formant shifter on hand-made
// frames, and the cepstral envelope against a double-precision reference.
#include "BrellinSynth/Generators/Spectral/CepstralEnvelopeEstimator.h"
#include "BrellinSynth/Generators/Spectral/SpectralFormantShift.h"
#include "BrellinSynth/Generators/Spectral/SpectralPitchShift.h"
#include "BrellinSynth/Generators/Spectral/SpectralStageMath.h"
#include "Platform/RealFft.h"

#include "tests/BrellinSynth/Generators/Spectral/SpectralStageHarness.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Checks the pitch and formant stages on small frames whose result can be worked out by hand, and
// the arithmetic beneath them against the standard library. The pitch shifter measures how far
// phases move between frames, so its tests feed consecutive sineFrame() frames to one stage and
// compare angles through turns(). The formant shifter is checked against interpolated source
// magnitudes, and the envelope estimator against referenceEnvelope(), a slow direct transform in
// double precision. The last tests cover clamping, a failed FFT plan, allocation and rejected
// sizes.
constexpr double twoPi = 2.0 * std::numbers::pi;

// Brings an angle to within half a turn of 0, so two phases that differ by whole turns compare as
// equal: 6.3 becomes about 0.017. Differences of phases must pass through here before a tolerance
// is applied.
double turns(double phase) { return std::remainder(phase, twoPi); }

/// Frame f of a steady sine centred on `bin` at N, hop: the bin and its two
/// neighbours advance by the bin's own frequency each hop.
std::shared_ptr<SpectralBuffer> sineFrame(int fftSize, int hop, int bin, int f) {
    FrameBins bins{.magnitudes = std::vector<float>(std::size_t(fftSize / 2), 0.0f),
                   .phases = std::vector<float>(std::size_t(fftSize / 2), 0.0f)};
    // With N 64, hop 16 and bin 10 this is 5π, two and a half turns per hop.
    const double advance = twoPi * hop / fftSize * bin;
    // Both neighbours are written as interior bins, so `bin` must lie between 2 and fftSize / 2 -
    // 2.
    for (int k = bin - 1; k <= bin + 1; ++k) {
        bins.magnitudes[std::size_t(k)] = k == bin ? 8.0f : 4.0f;
        // The neighbours sit half a turn from the centre at half its magnitude, the pattern a Hann
        // window gives a sine centred on a bin. Wrapping happens in double precision, before the
        // narrowing to float, so that large f * advance values lose less.
        bins.phases[std::size_t(k)] = float(turns(f * advance + (k - bin) * std::numbers::pi));
    }
    bins.dc = 1.0f;
    bins.nyquist = -1.0f;
    return frameOf(fftSize, bins);
}

TEST(SpectralStageMathTest, TheFastRemainderIsTheLibrarysBitForBit) {
    std::vector<std::pair<float, float>> cases;
    // Exact ties either way, both signs, and quotients far from and near 2^22.
    for (const float y : {1.5f, 0.75f, 6.283185f, 3.0f}) {
        for (int q = -9; q <= 9; ++q) {
            // On a tie the IEEE remainder picks the even quotient: 3.75 by 1.5 is 2.5 turns and
            // leaves 0.75, while 5.25 is 3.5 turns and leaves -0.75. The floats just above and
            // below each product, added further down, must fall to the proper side.
            cases.push_back({(float(q) + 0.5f) * y, y});
            cases.push_back({float(q) * y, y});
            cases.push_back({std::nextafter((float(q) + 0.5f) * y, 1e30f), y});
            cases.push_back({std::nextafter((float(q) + 0.5f) * y, -1e30f), y});
        }
        // 3e38 times 1.5 overflows to infinity while times 0.75 it stays finite, so this list
        // reaches both kinds of huge input.
        for (const float big : {4194303.0f, 4194304.0f, 4194305.5f, 1e7f, 3e38f, -3e38f}) cases.push_back({big * y, y});
    }
    std::uint32_t seed = 1;
    for (int i = 0; i < 200000; ++i) {
        // A fixed-seed generator that relies on unsigned wrap-around, so each run tests the same
        // values. Its top 24 bits fit a float exactly and give x within ±2000 on even rounds and
        // ±1e7 on odd ones.
        seed = seed * 1664525u + 1013904223u;
        const float x = (float(seed >> 8) / 16777216.0f - 0.5f) * (i % 2 == 0 ? 4000.0f : 2e7f);
        cases.push_back({x, 6.283185f});
    }
    cases.push_back({std::numeric_limits<float>::infinity(), 6.283185f});
    cases.push_back({std::numeric_limits<float>::quiet_NaN(), 6.283185f});
    cases.push_back({-0.0f, 6.283185f});
    for (const auto& [x, y] : cases) {
        const float fast = spectral::ieeeRemainder(x, y), library = std::remainder(x, y);
        float pass = x;
        spectral::ieeeRemainders(&pass, y, &pass, 1);
        // Bytes are compared because == would call -0.0 and 0.0 equal and a NaN unequal to itself;
        // the list holds both.
        ASSERT_TRUE(std::memcmp(&fast, &library, sizeof(float)) == 0) << x << " by " << y << ": " << fast << " vs " << library;
        ASSERT_TRUE(std::memcmp(&pass, &library, sizeof(float)) == 0) << x << " by " << y << " in a pass: " << pass;
    }
    // A pass over many values, in place, with one beyond the fast range among them.
    std::vector<float> xs, expected;
    for (std::size_t i = 0; i < 1000; ++i) {
        // Steps of 97 spread the thousand picks over the case list. Only x is taken, and the
        // divisor is 6.283185 for all of them, as one pass has a single divisor.
        xs.push_back(cases[i * 97 % cases.size()].first);
        expected.push_back(std::remainder(xs.back(), 6.283185f));
    }
    xs[500] = 3e38f;
    expected[500] = std::remainder(3e38f, 6.283185f);
    spectral::ieeeRemainders(xs.data(), 6.283185f, xs.data(), int(xs.size()));
    EXPECT_EQ(std::memcmp(xs.data(), expected.data(), xs.size() * sizeof(float)), 0);
}

TEST(SpectralStageMathTest, NearestIntegersRoundHalvesAwayFromZero) {
    // 0.49999999999999994 is the largest double below 0.5. Adding 0.5 to it rounds up to 1.0, so
    // the common shortcut of adding a half and truncating would return 1 instead of 0.
    for (const auto& [x, expected] : std::vector<std::pair<double, long>>{
             {0.5, 1}, {-0.5, -1}, {1.5, 2}, {2.5, 3}, {-2.5, -3}, {0.49999999999999994, 0}, {-0.49999999999999994, 0},
             {2.4999999999999996, 2}, {1e15 + 0.5, 1000000000000001}, {-7.0, -7}, {0.0, 0}}) {
        EXPECT_EQ(spectral::nearestInteger(x), expected) << x;
        EXPECT_EQ(spectral::nearestInteger(x), std::lround(x)) << x;
    }
    // The same trap in float. The value after it is the largest float that still has a fractional
    // part, just under 2^23.
    EXPECT_EQ(spectral::nearestInteger(0.49999997f), 0);
    EXPECT_EQ(spectral::nearestInteger(8388607.5f), 8388608);
}

TEST(SpectralPitchShiftTest, RatioTwoMovesASineToTwiceItsBinWithTwiceItsAdvance) {
    constexpr int n = 64, hop = 16;
    SpectralPitchShift shift(n, hop, 2.0);
    StageHarness s;
    std::vector<float> phase20;
    // One stage must see the frames in order, as it derives each advance from the phase of the
    // frame before.
    for (int f = 0; f < 6; ++f) {
        auto frame = sineFrame(n, hop, 10, f);
        s.apply(shift, *frame);
        // Bins 9, 10 and 11 land on 18, 20 and 22 with their magnitudes whole. The odd bins
        // between receive nothing, and the input's DC of 1 and Nyquist of -1 are cleared.
        EXPECT_EQ(frame->magnitudes()[20], 8.0f);
        EXPECT_EQ(frame->magnitudes()[18], 4.0f);
        EXPECT_EQ(frame->magnitudes()[22], 4.0f);
        EXPECT_EQ(frame->magnitudes()[10], 0.0f);
        EXPECT_EQ(frame->dcValue(), 0.0f);
        EXPECT_EQ(frame->nyquistValue(), 0.0f);
        phase20.push_back(frame->phases()[20]);
    }
    const double inputAdvance = twoPi * hop / n * 10;
    // The step from frame 0 to frame 1 is left out, because frame 0 has no earlier phase from
    // which an advance could be measured.
    for (std::size_t f = 2; f < phase20.size(); ++f)
        EXPECT_NEAR(turns(double(phase20[f]) - phase20[f - 1] - 2.0 * inputAdvance), 0.0, 1e-5) << f;
}

TEST(SpectralPitchShiftTest, SourcesLandingTogetherAddAndTargetsAtNyquistAreDropped) {
    StageHarness s;
    // The magnitudes are distinct powers of two, so a sum tells which sources landed on a bin: 48
    // can only be 16 + 32, bins 5 and 6.
    FrameBins bins{.magnitudes = {0, 1, 2, 4, 8, 16, 32, 64}, .phases = std::vector<float>(8, 0.0f)};
    SpectralPitchShift down(16, 4, 0.5);
    auto frame = frameOf(16, bins);
    s.apply(down, *frame);
    // i / 2 to the nearest, halves away from zero: 1, 2 -> 1; 3, 4 -> 2; 5, 6 -> 3; 7 -> 4.
    EXPECT_EQ(signedBins(*frame), (std::vector<float>{0, 3, 12, 48, 64, 0, 0, 0, 0}));
    SpectralPitchShift up(16, 4, 2.0);
    auto high = frameOf(16, bins);
    s.apply(up, *high);
    EXPECT_EQ(signedBins(*high), (std::vector<float>{0, 0, 1, 0, 2, 0, 4, 0, 0})) << "bins 4 and up reach N/2";
}

TEST(SpectralPitchShiftTest, RatiosBeyondOneOverNAndNBehaveAsThoseBoundsAndNaNAsOne) {
    constexpr int n = 64, hop = 16;
    StageHarness s;
    const auto run = [&](double ratio) {
        SpectralPitchShift shift(n, hop, ratio);
        if (!std::isnan(ratio)) {
            // The getter returns the ratio as given, rounded to float; the bounds apply only when
            // frames are processed, so 1e30 reads back as about 1e30 yet behaves as N.
            EXPECT_EQ(shift.pitchRatio(), double(float(ratio))) << "stored as written";
        }
        std::vector<float> out;
        for (int f = 0; f < 4; ++f) {
            auto frame = sineFrame(n, hop, 10, f);
            s.apply(shift, *frame);
            for (int k = 1; k < n / 2; ++k) {
                EXPECT_TRUE(std::isfinite(frame->phases()[k])) << ratio << " bin " << k;
                out.push_back(frame->magnitudes()[k]);
                out.push_back(frame->phases()[k]);
            }
        }
        return out;
    };
    const std::vector<float> unity = run(1.0);
    EXPECT_EQ(run(std::numeric_limits<double>::quiet_NaN()), unity);
    const std::vector<float> lowest = run(1.0 / n), highest = run(n);
    EXPECT_EQ(run(0.0), lowest);
    EXPECT_EQ(run(1e-30), lowest);
    EXPECT_EQ(run(-5.0), lowest);
    EXPECT_EQ(run(1e30), highest);
    EXPECT_EQ(run(std::numeric_limits<double>::infinity()), highest);
    // The list alternates magnitude and phase, hence the step of 2. At 1 / 64 even bin 31 maps to
    // 0.48 and rounds to 0; at 64 even bin 1 maps to 64, past Nyquist at 32.
    for (std::size_t i = 0; i < lowest.size(); i += 2) {
        ASSERT_EQ(lowest[i], 0.0f) << "every source lands on DC";
        ASSERT_EQ(highest[i], 0.0f) << "every source lands past Nyquist";
    }
}

TEST(SpectralFormantShiftTest, ShiftingBySmoothedMagnitudesStretchesTheEnvelopeAndKeepsSigns) {
    constexpr int n = 64;
    StageHarness s;
    FrameBins bins{.magnitudes = std::vector<float>(32), .phases = std::vector<float>(32), .dc = -2.0f, .nyquist = -0.5f};
    for (int k = 1; k < 32; ++k) {
        bins.magnitudes[std::size_t(k)] = 1.0f + float(k % 9) * 0.75f;
        bins.phases[std::size_t(k)] = 0.05f * float(k);
    }
    // A smoothing width of 0 makes the envelope the magnitudes themselves. The stage then cancels
    // each bin's own value and leaves the one read at half its index, which the loop below can
    // predict.
    SpectralFormantShift shift({.fftSize = n, .method = FormantShiftMethod::magnitudeSmoothing(0), .shiftRatio = 2.0});
    auto frame = frameOf(n, bins);
    s.apply(shift, *frame);
    const auto source = [&](int k) { return k == 0 ? 2.0f : (k == 32 ? 0.5f : bins.magnitudes[std::size_t(k)]); };
    for (int j = 0; j <= 32; ++j) {
        const double e = j / 2.0;
        const int i = int(e);
        // Linear interpolation at j / 2: for j = 3 it reads 1.5, halfway between 1.75 at bin 1 and
        // 2.5 at bin 2, so 2.125 is expected.
        const double expected = source(i) + (e - i) * (i + 1 <= 32 ? source(i + 1) - source(i) : 0.0);
        EXPECT_NEAR(std::fabs(signedBins(*frame)[std::size_t(j)]), expected, 1e-5 * expected) << j;
    }
    EXPECT_LT(frame->dcValue(), 0.0f);
    EXPECT_LT(frame->nyquistValue(), 0.0f);
    EXPECT_EQ(phasesOf(*frame), phasesOf(*frameOf(n, bins)));

    // Ratio 1: not a bit changes.
    shift.setShiftRatio(1.0);
    auto same = frameOf(n, bins);
    s.apply(shift, *same);
    EXPECT_EQ(signedBins(*same), signedBins(*frameOf(n, bins)));
    // Ratios are held to 0.25...4. NaN becomes 1, the ratio that changes nothing, rather than
    // either bound.
    for (const auto& [written, stored] : std::vector<std::pair<double, double>>{
             {0.1, 0.25}, {10.0, 4.0}, {0.25, 0.25}, {-1.0, 0.25}, {std::numeric_limits<double>::quiet_NaN(), 1.0}, {1.5, 1.5}}) {
        shift.setShiftRatio(written);
        EXPECT_EQ(shift.shiftRatio(), stored) << written;
    }
}

/// The envelope of `magnitudes` (bins 0...N/2) in double precision: floored
/// log, the real cepstrum of its even extension, quefrencies u...N - u zeroed
/// (none when u = N/2),
/// back and exponentiated.
std::vector<double> referenceEnvelope(const std::vector<float>& magnitudes, int u) {
    const int h = int(magnitudes.size()) - 1, n = 2 * h;
    std::vector<double> logs(static_cast<std::size_t>(n));
    // Bins above N/2 mirror those below: with N = 8, k = 5 reads bin 3. The floor keeps a zero
    // magnitude from turning into a logarithm of minus infinity, which would spoil each sum.
    for (int k = 0; k < n; ++k) logs[std::size_t(k)] = std::log(std::max(double(magnitudes[std::size_t(k <= h ? k : n - k)]), double(1e-12f)));
    std::vector<double> cepstrum(static_cast<std::size_t>(n));
    for (int q = 0; q < n; ++q) {
        double sum = 0.0;
        // The extended logs are real and even, so the sine parts cancel and a cosine sum is the
        // whole transform.
        for (int k = 0; k < n; ++k) sum += logs[std::size_t(k)] * std::cos(twoPi * double(k) * q / n);
        // With N = 8 and u = 3, quefrencies 3, 4 and 5 go and 0, 1, 2, 6, 7 stay. For u = 4 the
        // test u < n - u fails; without it quefrency 4 would still be zeroed and the input would
        // not come back unchanged. Dividing by n here means the way back needs no scaling.
        cepstrum[std::size_t(q)] = u < n - u && q >= u && q <= n - u ? 0.0 : sum / n;
    }
    std::vector<double> envelope(std::size_t(h + 1));
    for (int k = 0; k <= h; ++k) {
        double sum = 0.0;
        for (int q = 0; q < n; ++q) sum += cepstrum[std::size_t(q)] * std::cos(twoPi * double(k) * q / n);
        envelope[std::size_t(k)] = std::exp(sum);
    }
    return envelope;
}

TEST(CepstralEnvelopeEstimatorTest, EnvelopesMatchTheDoublePrecisionCepstrum) {
    for (const int n : {8, 64, 2048}) {
        SCOPED_TRACE(n);
        const int h = n / 2;
        std::vector<float> shaped(std::size_t(h + 1));
        for (int k = 0; k <= h; ++k) shaped[std::size_t(k)] = 0.2f + std::fabs(std::sin(0.37f * float(k))) * 3.0f + (k % 3 == 0 ? 1.0f : 0.0f);
        shaped[1] = 0.0f;  // floored
        struct Case {
            std::vector<float> input;
            int cutoff;
        };
        const std::vector<Case> cases = {
            {std::vector<float>(std::size_t(h + 1), 0.7f), 3}, {std::vector<float>(std::size_t(h + 1), 0.0f), 2},
            {shaped, h}, {shaped, 1}, {shaped, std::max(1, h / 4)}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.cutoff);
            CepstralEnvelopeEstimator estimator(n, c.cutoff);
            std::vector<float> envelope(std::size_t(h + 1));
            estimator.estimate(c.input, envelope);
            const std::vector<double> expected = referenceEnvelope(c.input, std::min(c.cutoff, h));
            // The tolerance is relative because the envelopes reach from the 1e-12 floor up to
            // ordinary magnitudes, where one absolute bound could not serve both.
            for (int k = 0; k <= h; ++k)
                ASSERT_NEAR(envelope[std::size_t(k)], expected[std::size_t(k)], 2e-5 * expected[std::size_t(k)]) << "bin " << k;
        }
        // A flat input comes back itself, silence as the floor, and u = 1 as the geometric mean.
        CepstralEnvelopeEstimator flat(n, 3);
        std::vector<float> envelope(std::size_t(h + 1));
        flat.estimate(std::vector<float>(std::size_t(h + 1), 0.7f), envelope);
        for (float v : envelope) ASSERT_NEAR(v, 0.7f, 1e-5 * 0.7f);
        flat.estimate(std::vector<float>(std::size_t(h + 1), 0.0f), envelope);
        for (float v : envelope) ASSERT_NEAR(v, 1e-12f, 1e-5 * 1e-12);
        CepstralEnvelopeEstimator mean(n, 1);
        mean.estimate(shaped, envelope);
        // At u = 1 only quefrency 0 survives, the mean of the N logs. DC and Nyquist occur once in
        // the even extension and the other bins twice, which makes 2 + 2(h - 1) = N terms.
        double logSum = std::log(std::max(double(shaped[0]), double(1e-12f))) + std::log(double(shaped[std::size_t(h)]));
        for (int k = 1; k < h; ++k) logSum += 2.0 * std::log(std::max(double(shaped[std::size_t(k)]), double(1e-12f)));
        for (float v : envelope) ASSERT_NEAR(v, std::exp(logSum / n), 2e-5 * std::exp(logSum / n));
    }
}

TEST(CepstralEnvelopeEstimatorTest, CutoffsAreClampedAndAFailedPlanIsATypedError) {
    EXPECT_EQ(CepstralEnvelopeEstimator(64, 0).cutoffQuefrency(), 1);
    EXPECT_EQ(CepstralEnvelopeEstimator(64, -3).cutoffQuefrency(), 1);
    EXPECT_EQ(CepstralEnvelopeEstimator(64, 32 + 7).cutoffQuefrency(), 32);
    // Planning fails for as long as this object lives, so it covers the formant shifters below as
    // well as the estimator.
    const platform::RealFft::PlanningFailureForTesting failing;
    try {
        CepstralEnvelopeEstimator estimator(2048, 40);
        FAIL() << "the estimator was built";
    } catch (const CepstralEnvelopeEstimator::Error& e) {
        EXPECT_STREQ(e.what(), "CepstralEnvelopeEstimator: failed to create FFT setup for fftSize 2048");
    }
    EXPECT_THROW(SpectralFormantShift({.fftSize = 1024, .method = FormantShiftMethod::cepstral(), .cepstralCutoff = 20, .shiftRatio = 1.5}),
                 CepstralEnvelopeEstimator::Error);
    // Smoothing needs no transform, so this stage can be built even while planning fails.
    EXPECT_NO_THROW(SpectralFormantShift({.fftSize = 1024, .method = FormantShiftMethod::magnitudeSmoothing(4), .shiftRatio = 1.5}));
}

TEST(SpectralPitchFormantTest, FramesAllocateNothing) {
    StageHarness s;
    SpectralPitchShift pitch(2048, 512, 1.5);
    SpectralFormantShift cepstral({.fftSize = 2048, .method = FormantShiftMethod::cepstral(), .cepstralCutoff = 40, .shiftRatio = 1.5});
    SpectralFormantShift smoothed({.fftSize = 2048, .method = FormantShiftMethod::magnitudeSmoothing(8), .shiftRatio = 0.75});
    auto frame = sineFrame(2048, 512, 100, 3);
    // Even the first round runs under the guard, so the stages must take all their working storage
    // in their constructors.
    AllocationGuard guard;
    for (int round = 0; round < 3; ++round) {
        s.apply(pitch, *frame);
        s.apply(cepstral, *frame);
        s.apply(smoothed, *frame);
    }
}

TEST(SpectralPitchFormantDeathTest, ValuesOutsideTheLimitsMakeNoStage) {
    // A hop equal to the frame size is already too long.
    EXPECT_DEATH(SpectralPitchShift(64, 64, 1.0), "hop must lie inside the frame");
    EXPECT_DEATH(SpectralPitchShift(48, 4, 1.0), "power of two of at least 4");
    // The stage rejects a cutoff of 0, although the estimator on its own would raise it to 1.
    EXPECT_DEATH(SpectralFormantShift({.fftSize = 64, .method = FormantShiftMethod::cepstral(), .cepstralCutoff = 0}), "cutoff must be above 0");
    EXPECT_DEATH(SpectralFormantShift({.fftSize = 64, .method = FormantShiftMethod::magnitudeSmoothing(-1)}), "must not be negative");
    EXPECT_DEATH(CepstralEnvelopeEstimator(6, 2), "power of two of at least 4");
}

}  // namespace
}  // namespace fuzzmoor::test
