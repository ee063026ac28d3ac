/*
 * Renders the shimmer reverb from known inputs and compares the samples with values worked out
 * independently or with a second render at different settings. Parameters begin as one set of 48
 * kHz defaults, a test changes the fields it cares about, and the render helper builds a new
 * harness and a new reverb from them, so no tail carries over from one render to the next. Two
 * conformance rows hand the same defaults to the shared catalogue. Two tests keep the reverb
 * object itself, because they read its frame counts or its tank peak.
 */
#include "BrellinFuzzmoor/Generators/ShimmerReverb.h"

#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/ReverbRender.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// NaN fails every ordered comparison, so a limit written with plain comparisons can let it
// through. It is fed to the controls below for that reason.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

/// The shimmer pedal's generator at its defaults.
ShimmerReverb::Parameters shimmer48k(ValidGeneratorInput input) {
    return ShimmerReverb::Parameters{.input = std::move(input),
                                     .maxDelay = 0.12,
                                     .size = 0.06,
                                     .decay = 0.5,
                                     .shimmer = 0.25,
                                     .damp = 0.5,
                                     .sampleRate = 48000.0};
}

std::shared_ptr<ShimmerReverb> shimmer(const ShimmerReverb::Parameters& p) {
    return std::make_shared<ShimmerReverb>(p);
}

// Returns channel 0 only. The parameters are reusable, since each call builds its own reverb, but
// a generator placed in them is not rebuilt here.
std::vector<double> render(const ShimmerReverb::Parameters& p, int blocks = 30,
                           std::initializer_list<int> cuts = {}) {
    GeneratorHarness h;
    return renderBlocks(h, shimmer(p), blocks, cuts)[0];
}

FUZZMOOR_CONFORMANCE_ROW(ShimmerReverb) {
    ConformanceRow row;
    row.name = "ShimmerReverb";
    row.make = [](GeneratorHarness&) { return shimmer(shimmer48k(TestSource::sine({.frequency = 441.0}))); };
    row.rateClass = RateClass::audio;
    return row;
}
// The input may be a plain number instead of a generator, and this row puts that form through the
// same catalogue.
FUZZMOOR_CONFORMANCE_ROW(ShimmerReverbConstantInput) {
    ConformanceRow row;
    row.name = "ShimmerReverb (constant input)";
    row.make = [](GeneratorHarness&) { return shimmer(shimmer48k(0.3)); };
    row.rateClass = RateClass::audio;
    return row;
}

// At 48 kHz, 0.12 s gives 5760 frames and the 2400-frame grain lasts 0.05 s; the tank holds both
// plus 2 frames. At 10 Hz with no delay the same sums give 0 and 0.5 frames, so the expected 1 and
// 2 are the smallest sizes allowed.
TEST(ShimmerReverbTest, TheTankTheGrainAndTheWindowAreSizedWhenBuilt) {
    auto s = shimmer(shimmer48k(0.0));
    EXPECT_EQ(s->maxDelayFrames(), 5760);
    EXPECT_EQ(s->grainFrames(), 2400);
    EXPECT_EQ(s->tankFrames(), 5760 + 2400 + 2);
    ShimmerReverb::Parameters p = shimmer48k(0.0);
    p.sampleRate = 10.0;
    p.maxDelay = 0.0;
    s = shimmer(p);
    EXPECT_EQ(s->maxDelayFrames(), 1);
    EXPECT_EQ(s->grainFrames(), 2);
    // Silence in gives exact zeros out.
    for (const double v : render(shimmer48k(0.0))) ASSERT_EQ(v, 0.0);
}

TEST(ShimmerReverbTest, WithoutDecayOrShimmerItIsTheDiffusedInputDelayedAndLowPassed) {
    // Size 0.01 s: D = 480; damp 0.5: the low-pass moves half way each sample.
    ShimmerReverb::Parameters p = shimmer48k(runningNoise(3000));
    // Without decay and shimmer nothing returns to the tank, so the output can be predicted from
    // the input alone: two all-pass stages, a delay of 0.01 * 48000 = 480 samples, then the
    // low-pass.
    p.size = 0.01;
    p.decay = 0.0;
    p.shimmer = 0.0;
    const std::vector<double> out = render(p, 12);

    // The all-pass stages are ring buffers of 142 and 107 samples, and the slot about to be
    // overwritten holds the value from one full length ago. An impulse of 1 comes out of the first
    // stage as -0.7 at once, then as 1 - 0.49 = 0.51 after 142 samples.
    std::vector<double> a(142, 0.0), b(107, 0.0), diffused;
    std::size_t pa = 0, pb = 0;
    for (std::size_t n = 0; n < out.size(); ++n) {
        // The render runs on past the 3000 noise samples, so the decaying tail of the diffusers is
        // compared as well.
        const double x = n < 3000 ? hashNoise(static_cast<std::int64_t>(n)) : 0.0;
        const double ya = a[pa] - 0.7 * x;
        a[pa] = x + 0.7 * ya;
        pa = (pa + 1) % a.size();
        const double yb = b[pb] - 0.7 * ya;
        b[pb] = ya + 0.7 * yb;
        pb = (pb + 1) % b.size();
        // Magnitudes below 1e-15 enter the delay as exact zero. That is far below the 1e-12
        // tolerance of the comparison.
        diffused.push_back(std::fabs(yb) < 1e-15 ? 0.0 : yb);
    }
    // The low-pass starts from zero and covers half the remaining distance per sample, so a steady
    // 1 would give 0.5, 0.75, 0.875. The first 480 outputs are zero because the delay has nothing
    // to hand over yet.
    double s = 0.0;
    for (std::size_t n = 0; n < out.size(); ++n) {
        const double t = n >= 480 ? diffused[n - 480] : 0.0;
        s = s + (t - s) * 0.5;
        ASSERT_NEAR(out[n], s, 1e-12) << n;
    }
}

/// The magnitude of `out` at `frequency` over [from, from + n), Hann-windowed.
double magnitudeAt(const std::vector<double>& out, std::size_t from, std::size_t n, double frequency) {
    std::complex<double> sum;
    for (std::size_t k = 0; k < n; ++k) {
        // The window keeps a strong neighbour from leaking into the reading: over 8192 samples,
        // 300 Hz is 51.2 periods and 600 Hz is 102.4, so neither fits a whole number of times.
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * k / n);
        // The phase counts from the start of the window, not of the render. That only rotates the
        // sum, and the magnitude drops the rotation.
        sum += w * out[from + k] * std::polar(1.0, -2.0 * std::numbers::pi * frequency * k / 48000.0);
    }
    return std::abs(sum);
}

TEST(ShimmerReverbTest, ShimmerPutsTheOctaveAboveASustainedSineOneDelayLater) {
    const auto octave = [](double amount) {
        ShimmerReverb::Parameters p = shimmer48k(TestSource::sine({.frequency = 300.0, .amplitude = 0.5}));
        // The delay is 0.06 * 48000 = 2880 samples, so two delays are 5760. A whole 2400-frame
        // grain on top ends at 8160, before the measurement starts at 9000, and the measurement
        // needs 17192 rendered samples.
        p.size = 0.06;
        p.decay = 0.0;
        p.shimmer = amount;
        p.damp = 0.0;
        const std::vector<double> out = render(p, 40);
        // From two delays on: the sine has filled the tank, the grains read it.
        return magnitudeAt(out, 9000, 8192, 600.0);
    };
    const double with = octave(0.5);
    const double without = octave(0.0);
    // 20 dB is a factor of ten between the 600 Hz magnitudes with and without shimmer. The tiny
    // floor keeps the division defined if the dry render has exactly nothing there.
    EXPECT_GT(20.0 * std::log10(with / std::max(without, 1e-300)), 20.0);
}

TEST(ShimmerReverbTest, ControlsBeyondTheirLimitsActAsTheLimits) {
    // The runs differ only in the adjusted control, so a value past a limit must give a render
    // equal in every sample to the limit's own. Equality also rules out NaN in the output, as NaN
    // never equals itself.
    const auto run = [](auto adjust) {
        ShimmerReverb::Parameters p = shimmer48k(runningNoise(2000));
        adjust(p);
        return render(p, 40);
    };
    // Damp 1 holds the low-pass: zero from a fresh start, whatever comes in.
    for (const double v : run([](auto& p) { p.damp = 1.0; })) ASSERT_EQ(v, 0.0);
    // Size can arrive as a number or as a generator, and NaN is tried both ways. It falls to the
    // 0.005 s minimum, while 1.0 stops at the 0.12 s of maxDelay.
    const auto sizeOf = [&](ValidGeneratorInput size) { return run([size](auto& p) { p.size = size; }); };
    EXPECT_EQ(sizeOf(0.001), sizeOf(0.005));
    EXPECT_EQ(sizeOf(nan), sizeOf(0.005));
    EXPECT_EQ(sizeOf(TestSource::constant(nan)), sizeOf(0.005));
    EXPECT_EQ(sizeOf(1.0), sizeOf(0.12));
    // Without this, a cap set below 0.1 s would pass the comparisons above.
    EXPECT_NE(sizeOf(0.1), sizeOf(0.12));
    EXPECT_EQ(run([](auto& p) { p.decay = 5.0; }), run([](auto& p) { p.decay = 0.92; }));
    EXPECT_EQ(run([](auto& p) { p.decay = nan; }), run([](auto& p) { p.decay = 0.0; }));
    EXPECT_EQ(run([](auto& p) { p.shimmer = -0.5; }), run([](auto& p) { p.shimmer = 0.0; }));
    EXPECT_EQ(run([](auto& p) { p.shimmer = 3.0; }), run([](auto& p) { p.shimmer = 0.85; }));
    EXPECT_EQ(run([](auto& p) { p.damp = -1.0; }), run([](auto& p) { p.damp = nan; }));
}

TEST(ShimmerReverbTest, AtItsMaximaOnFullScaleNoiseTheTankStaysWithinEightAndTheOutputFinite) {
    GeneratorHarness h;
    ShimmerReverb::Parameters p = shimmer48k(runningNoise());
    p.decay = 0.92;
    p.shimmer = 0.85;
    p.damp = 0.0;
    auto s = shimmer(p);
    double peak = 0.0;
    // 20 * 48000 / 512 is 1875 blocks, twenty seconds of noise, which gives feedback at the
    // highest decay and shimmer time to build up.
    for (int block = 0; block < 20 * 48000 / 512; ++block) {
        const auto pulled = h.pull(s, GeneratorHarness::Segment{.length = 512});
        for (const double v : pulled.channel(0)) {
            ASSERT_TRUE(std::isfinite(v)) << block;
            peak = std::max(peak, std::fabs(v));
        }
    }
    // The tank and the output are bounded separately, since the low-pass sits between them. A peak
    // of 8 is about 18 dBFS.
    EXPECT_LE(s->tankPeak(), 8.0);
    EXPECT_LE(peak, 8.0);
    RecordProperty("wetPeak", std::to_string(peak));
    std::printf("[shimmer] wet peak at decay 0.92, shimmer 0.85, damp 0 on full-scale noise: %.3f (%.1f dBFS)\n",
                peak, 20.0 * std::log10(peak));
}

TEST(ShimmerReverbTest, SplitBlocksGiveTheSameBitsAndPullsAllocateNothing) {
    ShimmerReverb::Parameters p = shimmer48k(runningNoise());
    p.size = TestSource::line({0.02}, 0.00001);
    const std::vector<double> whole = render(p, 12);
    // Both generators are made anew so that the two renders share no source, and a difference can
    // only come from where the blocks are cut.
    p.input = runningNoise();
    p.size = TestSource::line({0.02}, 0.00001);
    EXPECT_EQ(render(p, 12, {1, 300}), whole);

    // The source holds 0.5 but delivers no channel, so the zeros show that a missing channel
    // counts as silence.
    auto gone = TestSource::constant(0.5);
    gone->returns = TestSource::Returns::noChannel;
    for (const double v : render(shimmer48k(gone))) ASSERT_EQ(v, 0.0);
    expectPullsAllocateNothing([](ValidGeneratorInput in) {
        ShimmerReverb::Parameters q = shimmer48k(std::move(in));
        // Noise on the size keeps the delay length changing during the guarded pulls.
        q.size = runningNoise();
        return shimmer(q);
    });
}

}  // namespace
}  // namespace fuzzmoor::test
