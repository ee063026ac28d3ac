/*
 * Checks the functions that write wavetables, windows and shaping curves into a one-channel
 * buffer, and the sets built from such tables. A test lets a fill overwrite a buffer, then
 * compares frames, to the bit or within a small tolerance where rounding may enter. Where the
 * spectrum matters, the table is projected onto single harmonics instead. The set tests use mostly
 * tiny tables whose results can be worked out by hand, and the last test makes invalid calls that
 * must end the process with a matching message.
 */
#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Generators/Tables/WavetableFills.h"
#include "BrellinSynth/Generators/Tables/WavetableSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Copies count() values from the start of the data, which is the whole content of a mono buffer. A
// vector gives element-wise == and readable failure output.
std::vector<double> framesOf(const BrellinBuffer& b) { return std::vector<double>(b.data(), b.data() + b.count()); }

std::shared_ptr<BrellinBuffer> tableOf(const std::vector<double>& values) {
    auto b = std::make_shared<BrellinBuffer>(static_cast<std::int64_t>(values.size()), 1);
    std::copy(values.begin(), values.end(), b->recordingData());
    return b;
}

// An empty buffer gives 0. A NaN frame is skipped, because std::max keeps its first argument when
// the comparison with NaN is false.
double peakOf(const BrellinBuffer& b) {
    double peak = 0.0;
    for (std::int64_t i = 0; i < b.count(); ++i) peak = std::max(peak, std::abs(b[i]));
    return peak;
}

/// The amplitude of harmonic h of a periodic table, by direct projection.
double harmonicAmplitude(const BrellinBuffer& b, int h) {
    // Holds for 0 < h < n/2, where whole cycles fit the table and other harmonics cancel. At h =
    // n/2 the factor 2/n would count a cosine twice. Combining both sums with hypot makes the
    // result independent of phase, and so always non-negative.
    const double n = static_cast<double>(b.count());
    double s = 0.0, c = 0.0;
    for (std::int64_t i = 0; i < b.count(); ++i) {
        const double x = 2.0 * std::numbers::pi * h * static_cast<double>(i) / n;
        s += b[i] * std::sin(x);
        c += b[i] * std::cos(x);
    }
    return 2.0 * std::hypot(s, c) / n;
}

/// Signed sine coefficient of harmonic h.
double sineCoefficient(const BrellinBuffer& b, int h) {
    // Projects on the sine alone, so a cosine part of the same harmonic adds nothing and an
    // inverted harmonic comes out negative, which harmonicAmplitude cannot show.
    const double n = static_cast<double>(b.count());
    double s = 0.0;
    for (std::int64_t i = 0; i < b.count(); ++i)
        s += b[i] * std::sin(2.0 * std::numbers::pi * h * static_cast<double>(i) / n);
    return 2.0 * s / n;
}

// One row of the table test: fill runs on a mono buffer of the given frames, and expected must
// hold exactly that many values.
struct FillCase {
    const char* name;
    std::int64_t frames;
    std::function<void(BrellinBuffer&)> fill;
    std::vector<double> expected;
};

TEST(WavetableFillsTest, StatedCases) {
    // The lambdas below capture these arrays by reference, so they have to outlive the loop that
    // runs the cases.
    const std::int64_t oneThree[] = {1, 3};
    const double oneZero[] = {1.0, 0.0};
    // The first entry weights T1, not T0, so {0, 1} means T2 = 2x^2 - 1. Over five frames x runs
    // -1, -0.5, 0, 0.5, 1, which gives 1, -0.5, -1, -0.5, 1.
    const double t2[] = {0.0, 1.0};
    // Curves run from -1 to 1 with both ends included, so three frames sit at -1, 0 and 1. The
    // Hann window is periodic instead: four frames give 0, 0.5, 1, 0.5, and the closing 0 would be
    // the next period's first frame.
    const FillCase cases[] = {
        {"one partial", 4, [](BrellinBuffer& b) { fillPartials(b, 1); }, {0, 1, 0, -1}},
        {"chebyshev T2", 5, [&](BrellinBuffer& b) { fillChebyshev(b, t2); }, {1, -0.5, -1, -0.5, 1}},
        {"staircase of 4", 8, [](BrellinBuffer& b) { fillWaveshaper(b, WaveshapeKind::staircase(4)); },
         {-0.75, -0.75, -0.25, -0.25, 0.25, 0.25, 0.75, 0.75}},
        {"hann", 4, [](BrellinBuffer& b) { fillWindow(b, WindowKind::hann()); }, {0, 0.5, 1, 0.5}},
        {"kaiser 0", 5, [](BrellinBuffer& b) { fillWindow(b, WindowKind::kaiser(0.0)); }, {1, 1, 1, 1, 1}},
        {"kaiser of one frame", 1, [](BrellinBuffer& b) { fillWindow(b, WindowKind::kaiser(8.6)); }, {1}},
        {"hard clip", 3, [](BrellinBuffer& b) { fillWaveshaper(b, WaveshapeKind::hardClip()); }, {-1, 0, 1}},
        {"asymmetric knee 1 is the identity", 3,
         [](BrellinBuffer& b) { fillWaveshaper(b, WaveshapeKind::asymmetric(1.0)); }, {-1, 0, 1}},
        {"function at the bipolar position", 3, [](BrellinBuffer& b) { fillWithFunction(b, [](double x) { return 3 * x; }); },
         {-3, 0, 3}},
        {"bartlett-hann", 2, [](BrellinBuffer& b) { fillWindow(b, WindowKind::bartlettHann()); }, {0.0, 1.0}},
        {"harmonics 1 and 3 at 1 and 0", 8, [&](BrellinBuffer& b) { fillHarmonics(b, oneThree, oneZero); },
         [] {
             BrellinBuffer sine(8, 1);
             sine.fillSine();
             return framesOf(sine);
         }()},
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.name);
        BrellinBuffer b(c.frames, 1);
        // No expected value is near 99, so a fill that skips a frame or adds to the old content
        // fails.
        b.fill(99.0);
        c.fill(b);
        const std::vector<double> got = framesOf(b);
        // Fatal, because the loop below indexes expected by the size of got.
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-15) << "frame " << i;
    }
}

// The stated case allows 1e-15 on 8 frames; here 1024 frames must match fillSine bit for bit, so a
// harmonic of amplitude 0 may not disturb even the last digit.
TEST(WavetableFillsTest, HarmonicsThatLeaveOutTheThirdAreTheSineToTheBit) {
    const std::int64_t harmonics[] = {1, 3};
    const double amplitudes[] = {1.0, 0.0};
    BrellinBuffer b(1024, 1), sine(1024, 1);
    fillHarmonics(b, harmonics, amplitudes);
    sine.fillSine();
    EXPECT_EQ(framesOf(b), framesOf(sine));
}

TEST(WavetableFillsTest, NormalisedFillsPeakAtExactlyOneAndSilenceStaysZero) {
    const double amplitudes[] = {0.3, 0.7, 0.1};
    const double chebyshev[] = {0.2, -0.9, 0.4};
    const PartialTriple triples[] = {{1.0, 0.37, 0.1}, {2.5, 0.2, 1.0}};
    const std::function<void(BrellinBuffer&)> fills[] = {
        [](BrellinBuffer& b) { fillPartials(b, 7); },
        [&](BrellinBuffer& b) { fillPartials(b, triples); },
        [&](BrellinBuffer& b) { fillInharmonicPartials(b, 110.0, 0.0004, amplitudes); },
        [](BrellinBuffer& b) { fillBandLimited(b, BandLimitedWaveformKind::triangle, 440.0, 48000.0, true); },
        [&](BrellinBuffer& b) { fillChebyshev(b, chebyshev); },
    };
    for (std::size_t k = 0; k < std::size(fills); ++k) {
        BrellinBuffer b(1000, 1);
        fills[k](b);
        // An exact comparison is fair: a finite non-zero peak divided by itself is exactly 1,
        // whereas scaling by a rounded reciprocal could miss by one unit in the last place.
        EXPECT_EQ(peakOf(b), 1.0) << "fill " << k;
    }
    const double zeros[] = {0.0, 0.0};
    BrellinBuffer silent(64, 1);
    // With every amplitude 0 the peak is 0 too, and dividing by it would give NaN, which fails the
    // check below. The old 5.0 must also be gone.
    silent.fill(5.0);
    fillInharmonicPartials(silent, 110.0, 0.01, zeros);
    for (double v : framesOf(silent)) ASSERT_EQ(v, 0.0);
}

TEST(WavetableFillsTest, BandLimitedHarmonicsFollowTheirKind) {
    // 48000 / 2 / 2400 gives H = 10.
    BrellinBuffer saw(256, 1), gibbs(256, 1), triangle(256, 1), square(256, 1);
    fillBandLimited(saw, BandLimitedWaveformKind::sawtooth, 2400.0, 48000.0);
    fillBandLimited(gibbs, BandLimitedWaveformKind::sawtooth, 2400.0, 48000.0, true);
    fillBandLimited(triangle, BandLimitedWaveformKind::triangle, 2400.0, 48000.0);
    fillBandLimited(square, BandLimitedWaveformKind::square, 2400.0, 48000.0);
    // The tables are scaled by their peak, so absolute amplitudes depend on the waveform. Dividing
    // by the first harmonic cancels that scale.
    const double sawFirst = sineCoefficient(saw, 1), triFirst = sineCoefficient(triangle, 1);
    for (int h = 1; h <= 10; ++h) {
        SCOPED_TRACE(testing::Message() << "harmonic " << h);
        EXPECT_NEAR(sineCoefficient(saw, h) / sawFirst, 1.0 / h, 1e-12);
        // Odd harmonics fall as 1/h^2 with alternating sign: h = 3 has h / 2 = 1, giving -1/9, and
        // h = 5 has h / 2 = 2, giving +1/25.
        const double expectedTriangle = h % 2 == 0 ? 0.0 : ((h / 2) % 2 == 0 ? 1.0 : -1.0) / (h * h);
        EXPECT_NEAR(sineCoefficient(triangle, h) / triFirst, expectedTriangle, 1e-12);
        // The factor is 0 for odd h, so this line tests only that the square has no even
        // harmonics.
        EXPECT_NEAR(harmonicAmplitude(square, h) * (h % 2 == 0 ? 1.0 : 0.0), 0.0, 1e-12);
    }
    // The weighting switched on by the last argument reaches zero at h = H = 10, while harmonic 9
    // still sounds.
    EXPECT_NEAR(harmonicAmplitude(gibbs, 10), 0.0, 1e-12);
    EXPECT_GT(harmonicAmplitude(gibbs, 9), 1e-3);
    // Stops below 128, half of the 256 frames, where the projection's scale no longer holds.
    for (int h = 11; h < 128; ++h) ASSERT_NEAR(harmonicAmplitude(saw, h), 0.0, 1e-12) << "harmonic " << h;

    // A quarter of the rate leaves room for the first harmonic alone.
    BrellinBuffer high(1024, 1), sine(1024, 1);
    // 48000 / 2 / 12000 gives H = 2, but a square has no second harmonic. The lone sine peaks on
    // frame 256 exactly, so normalising leaves it at amplitude 1.
    fillBandLimited(high, BandLimitedWaveformKind::square, 12000.0, 48000.0);
    sine.fillSine();
    for (std::int64_t i = 0; i < 1024; ++i) ASSERT_NEAR(high[i], sine[i], 1e-12) << "frame " << i;
}

TEST(WavetableFillsTest, BandLimitedStopsAtWhatTheTableHolds) {
    // Below 48000 / 2048 Hz the sum would reach past frame-rate half and
    // fold back; it stops at 1023 harmonics, as a note that asks for exactly those.
    BrellinBuffer low(2048, 1), fitting(2048, 1);
    fillBandLimited(low, BandLimitedWaveformKind::sawtooth, 1.0, 48000.0);
    // 24000 divided by this frequency is 1023, the limit 2048 / 2 - 1 that the 1 Hz table is cut
    // to.
    fillBandLimited(fitting, BandLimitedWaveformKind::sawtooth, 24000.0 / 1023.0, 48000.0);
    EXPECT_EQ(framesOf(low), framesOf(fitting));
    EXPECT_NEAR(harmonicAmplitude(low, 1023) / harmonicAmplitude(low, 1), 1.0 / 1023.0, 1e-9);

    // Two frames hold no harmonic at all.
    BrellinBuffer tiny(2, 1);
    // Here the limit is 2 / 2 - 1 = 0, so the sum is empty and its zero peak must not be divided
    // by.
    fillBandLimited(tiny, BandLimitedWaveformKind::sawtooth, 1.0, 48000.0);
    EXPECT_EQ(framesOf(tiny), (std::vector<double>{0.0, 0.0}));
}

TEST(WavetableFillsTest, InharmonicPartialsStretchAsAStiffString) {
    // A lone partial n lands on ratio n sqrt(1 + B n^2): with n = 1 and
    // B = 3 that is 2, so the table is the second harmonic alone.
    const double first[] = {1.0};
    BrellinBuffer b(64, 1);
    fillInharmonicPartials(b, 100.0, 3.0, first);
    // The amplitude is exactly 1 after normalising because the second harmonic has its crest on a
    // frame: 2 * 8 / 64 is a quarter cycle.
    EXPECT_NEAR(harmonicAmplitude(b, 2), 1.0, 1e-12);
    EXPECT_NEAR(harmonicAmplitude(b, 1), 0.0, 1e-12);
    // The second partial with B = 0.25 lands on 2 sqrt(2).
    const double second[] = {0.0, 1.0};
    // Position in the array is the partial number, so this is n = 2: 2 sqrt(1 + 0.25 * 4). The
    // ratio is not whole, so the table does not close on itself and harmonic projection cannot
    // isolate it; frames are compared instead.
    fillInharmonicPartials(b, 100.0, 0.25, second);
    std::vector<double> expected(64);
    double peak = 0.0;
    for (std::size_t i = 0; i < 64; ++i) {
        expected[i] = std::sin(2.0 * std::sqrt(2.0) * 2.0 * std::numbers::pi * static_cast<double>(i) / 64.0);
        // The peak is taken over the 64 sampled frames, not assumed to be 1, as no frame need fall
        // on a crest.
        peak = std::max(peak, std::abs(expected[i]));
    }
    for (std::int64_t i = 0; i < 64; ++i)
        ASSERT_NEAR(b[i], expected[static_cast<std::size_t>(i)] / peak, 1e-12) << "frame " << i;
}

TEST(WavetableFillsTest, KaiserWindowFollowsTheBesselSeries) {
    EXPECT_EQ(besselI0(0.0), 1.0);
    EXPECT_NEAR(besselI0(1.0), 1.2660658777520082, 1e-12);
    // The tolerance scales with the value, about 1e-11 relative, since an absolute 1e-12 would be
    // near the limit of a double at 750.
    EXPECT_NEAR(besselI0(8.6), 750.4611595631661, 750.0 * 1e-11);
    BrellinBuffer b(9, 1);
    fillWindow(b, WindowKind::kaiser(8.6));
    EXPECT_NEAR(b[4], 1.0, 1e-15);
    // At the ends the Bessel argument is 0 and I0(0) = 1, leaving 1 / 750.46, about 0.00133. In
    // the middle numerator and denominator are equal.
    EXPECT_NEAR(b[0], 1.0 / besselI0(8.6), 1e-15);
    // Unlike the periodic Hann window, this one includes both ends, so frame i mirrors frame 8 -
    // i, and to the bit.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(b[i], b[8 - i]);
}

TEST(WavetableFillsTest, CosineSumWindowsMatchTheirCoefficients) {
    // At the middle (t = pi) every cosine term adds its weight.
    const struct {
        WindowKind kind;
        double middle, start;
    } cases[] = {{WindowKind::blackmanHarris(), 1.0, 0.00006},
                 {WindowKind::nuttall(), 1.0, 0.0},
                 {WindowKind::flatTop(), 1.00000001, -0.00042105},
                 {WindowKind::hamming(), 1.0, 0.08},
                 {WindowKind::rectangular(), 1.0, 1.0}};
    for (const auto& c : cases) {
        // These windows are periodic, so with 16 frames t = 2 pi * 8 / 16 puts frame 8 exactly at
        // pi. At frame 0 the terms alternate in sign: Hamming gives 0.54 - 0.46 = 0.08.
        BrellinBuffer b(16, 1);
        fillWindow(b, c.kind);
        EXPECT_NEAR(b[8], c.middle, 1e-12);
        EXPECT_NEAR(b[0], c.start, 1e-12);
    }
}

TEST(WavetableFillsTest, CurvesKeepTheirShape) {
    BrellinBuffer soft(5, 1), fold(5, 1), knee(101, 1);
    fillWaveshaper(soft, WaveshapeKind::softClip());
    // The curve is not scaled to reach 1: full input gives tanh(1), about 0.76.
    EXPECT_EQ(soft[4], std::tanh(1.0));
    EXPECT_EQ(soft[0], -std::tanh(1.0));
    fillWaveshaper(fold, WaveshapeKind::foldback());
    // Inputs within -1 to 1 have nothing to fold, so the curve is the identity there.
    EXPECT_EQ(framesOf(fold), (std::vector<double>{-1, -0.5, 0, 0.5, 1}));
    // Below the knee the curve is x itself; above it, tanh bends it with slope 1 at the joint. At
    // x = 1 it gives 0.5 + 0.5 * tanh(1), about 0.88.
    fillWaveshaper(knee, WaveshapeKind::asymmetric(0.5));
    for (int i = 0; i < 101; ++i) {
        const double x = 2.0 * i / 100.0 - 1.0;
        const double expected =
            std::abs(x) <= 0.5 ? x : std::copysign(0.5 + 0.5 * std::tanh((std::abs(x) - 0.5) / 0.5), x);
        ASSERT_DOUBLE_EQ(knee[i], expected) << "frame " << i;
        ASSERT_NEAR(knee[i], -knee[100 - i], 1e-15);
    }
}

// ---- Sets ------------------------------------------------------------------------

TEST(WavetableSetTest, InterpolatingRunsFromOneTableToTheOther) {
    const auto a = tableOf({1, 2, -4, 8}), b = tableOf({3, 0, 4, -8});
    const WavetableSet set = WavetableSet::interpolating(*a, *b, 3);
    ASSERT_EQ(set.count(), 3);
    EXPECT_EQ(set.tableSize(), 4);
    EXPECT_EQ(framesOf(*set.buffers()[0]), framesOf(*a));
    // Table k of 3 is weighted k / 2 towards b, so the middle one is the mean: (1 + 3) / 2 = 2, (2
    // + 0) / 2 = 1, then 0 and 0.
    EXPECT_EQ(framesOf(*set.buffers()[1]), (std::vector<double>{2, 1, 0, 0}));
    EXPECT_EQ(framesOf(*set.buffers()[2]), framesOf(*b));
    for (const auto& t : set.buffers()) {
        // Even the end tables, equal to a and b in content, are new buffers with no sample rate,
        // engine serial or binding.
        EXPECT_NE(t, a);
        EXPECT_FALSE(t->sampleRate().has_value());
        EXPECT_EQ(t->exclusiveEngineSerial(), 0u);
        EXPECT_EQ(t->readOnlyBindingCount(), 0);
    }
}

TEST(WavetableSetTest, RotatingPhasesStartEachTableFurtherIn) {
    const auto source = tableOf({0, 1, 2, 3});
    // Table k starts at floor(k * 4 / count) and wraps, so the second of two starts at frame 2.
    const WavetableSet two = WavetableSet::rotatingPhases(*source, 2);
    EXPECT_EQ(framesOf(*two.buffers()[0]), (std::vector<double>{0, 1, 2, 3}));
    EXPECT_EQ(framesOf(*two.buffers()[1]), (std::vector<double>{2, 3, 0, 1}));
    const WavetableSet three = WavetableSet::rotatingPhases(*source, 3);
    EXPECT_EQ(framesOf(*three.buffers()[1]), (std::vector<double>{1, 2, 3, 0}));  // floor(4 / 3)
    EXPECT_EQ(framesOf(*three.buffers()[2]), (std::vector<double>{2, 3, 0, 1}));  // floor(8 / 3)
}

TEST(WavetableSetTest, PartialMatrixDrawsEachRowAsHarmonics) {
    // Column j is harmonic j + 1. Each row is normalised on its own, so the 2.0 in the second row
    // still yields amplitude 1.
    const std::vector<std::vector<double>> rows = {{1.0, 0.0}, {0.0, 2.0}};
    const WavetableSet set = WavetableSet::fromPartialMatrix(rows, 32);
    ASSERT_EQ(set.count(), 2);
    EXPECT_EQ(set.tableSize(), 32);
    EXPECT_NEAR(harmonicAmplitude(*set.buffers()[0], 1), 1.0, 1e-12);
    EXPECT_NEAR(harmonicAmplitude(*set.buffers()[1], 2), 1.0, 1e-12);
    EXPECT_NEAR(harmonicAmplitude(*set.buffers()[1], 1), 0.0, 1e-12);
    const std::vector<std::shared_ptr<BrellinBuffer>>& asList = set;
    EXPECT_EQ(asList.size(), 2u);
}

TEST(WavetableFillsDeathTest, CallerErrorsStopTheProgram) {
    // The 0 breaks the harmonic rule, while the arrays of two and three amplitudes match or miss
    // its length.
    const std::int64_t zeroHarmonic[] = {1, 0};
    const double two[] = {1.0, 1.0};
    const double three[] = {1.0, 1.0, 1.0};
    EXPECT_DEATH(
        {
            BrellinBuffer stereo(8, 2);
            fillPartials(stereo, 3);
        },
        "mono");
    // The harmonics here also contain a 0, so this message appears only if lengths are compared
    // before the harmonic numbers.
    EXPECT_DEATH(
        {
            BrellinBuffer b(8, 1);
            fillHarmonics(b, zeroHarmonic, three);
        },
        "as many amplitudes");
    EXPECT_DEATH(
        {
            BrellinBuffer b(8, 1);
            fillHarmonics(b, zeroHarmonic, two);
        },
        "at least 1");
    EXPECT_DEATH(WavetableSet({tableOf({1, 2}), tableOf({1, 2, 3})}), "one length");
    EXPECT_DEATH(WavetableSet({std::make_shared<BrellinBuffer>(4, 2)}), "mono");
    EXPECT_DEATH(WavetableSet::interpolating(*tableOf({1}), *tableOf({1}), 1), "at least 2 steps");
}

}  // namespace
}  // namespace fuzzmoor::test
