// The time-domain pitch shifter: its frame, its voices' restarts and delays,
// its construction limits, its seed, what it makes of values that are not
// finite, where a steady tone's strongest line lands, and its pulls.
#include "BrellinSynth/Generators/Grains/PitchShift.h"

#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/SpectrumPeaks.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Feeds shifters signals of known shape, pulls them an exact number of samples through `render`,
// and compares either the samples or the exposed state (stage, counter, delays, ramps, random
// state) with values worked out by hand. Pull lengths carry much of the meaning: stopping on a
// quarter-frame boundary shows a voice before its restart, and one sample further shows it just
// after. Repeated `render` calls with the same harness and shifter carry on from where the last
// one stopped, while renderings that are compared with one another each get a fresh harness and
// shifter. The two conformance rows hand factories to a catalogue instead of checking anything
// here.
constexpr double rate = 48000.0;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
// 10^(-12/20), the linear amplitude of -12 dB.
constexpr double minus12dBFS = 0.25118864315095801;

FUZZMOOR_CONFORMANCE_ROW(PitchShift) {
    ConformanceRow row;
    row.name = "PitchShift";
    // Source and shifter are built anew on each call, so no voice state carries over between uses
    // of the row, and the fixed seed makes the time dispersion repeat.
    row.make = [](GeneratorHarness&) {
        return std::make_shared<PitchShift::Audio>(
            PitchShift::Parameters{.input = TestSource::sine({.frequency = 441.0, .amplitude = 0.8}),
                                   .pitchRatio = 1.5,
                                   .timeDispersion = 0.01,
                                   .seed = 7,
                                   .mul = 0.5,
                                   .add = 0.25,
                                   .windowSize = 0.05});
    };
    row.rateClass = RateClass::audio;
    return row;
}

FUZZMOOR_CONFORMANCE_ROW(PitchShiftConstantInput) {
    ConformanceRow row;
    row.name = "PitchShift (constant input)";
    row.make = [](GeneratorHarness&) {
        // Input is a plain number here, not a generator, so the row covers that form of the
        // parameter as well as a ratio below 1.
        return std::make_shared<PitchShift::Audio>(
            PitchShift::Parameters{.input = 0.3, .pitchRatio = 0.5, .seed = 7, .windowSize = 0.05});
    };
    row.rateClass = RateClass::audio;
    return row;
}

// Taking the parameters by type lets callers pass a braced list with named fields, which
// `make_shared` could not deduce by itself.
std::shared_ptr<PitchShift::Audio> shifter(PitchShift::Parameters p) { return std::make_shared<PitchShift::Audio>(p); }

std::shared_ptr<TestSource> sine(double frequency, double amplitude = minus12dBFS) {
    return TestSource::sine({.frequency = frequency, .amplitude = amplitude});
}

/// `samples` of `g`, pulled a block at a time (the last block cut short).
std::vector<double> render(GeneratorHarness& h, const std::shared_ptr<Generator>& g, int samples, int block = 512) {
    std::vector<double> out;
    // `block` must be above 0 or the loop would not end. A call for 1201 samples in blocks of 512
    // pulls 512, 512 and 177; a call for none pulls nothing.
    while (static_cast<int>(out.size()) < samples) {
        const int length = std::min(block, samples - static_cast<int>(out.size()));
        const std::vector<double> b = h.pull(g, GeneratorHarness::Segment{.length = length}).channel(0);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// ---- Frame -------------------------------------------------------------------------

TEST(PitchShiftTest, TheFrameIsTheWindowToTheNearestFourSamplesAndAtLeastFour) {
    struct Case {
        double window;
        int frame;
    };
    // At 48 kHz these are 4800, 5280, 0.4992, 1.92, 4.8, 5.28 and 6 samples. The third and fourth
    // would round to 0 and are raised to 4; the last lies midway between 4 and 8 and goes up.
    for (const Case c : {Case{0.1, 4800}, Case{0.11, 5280}, Case{0.0000104, 4}, Case{0.00004, 4}, Case{0.0001, 4},
                         Case{0.00011, 4}, Case{0.000125, 8}}) {
        SCOPED_TRACE(testing::Message() << "window " << c.window);
        GeneratorHarness h;
        auto p = shifter({.input = 0.0, .windowSize = c.window});
        EXPECT_EQ(p->framesize(), 0) << "worked out on the first block";
        render(h, p, 1);
        EXPECT_EQ(p->framesize(), c.frame);
        EXPECT_EQ(p->quarterFrame(), c.frame / 4);
        // A window climbs from 0 to 1 in half a frame: 1/2400 a sample for a frame of 4800.
        EXPECT_EQ(p->slope(), 2.0 / c.frame);
    }
}

// ---- Voices --------------------------------------------------------------------------

TEST(PitchShiftTest, AtRatioOneAfterAFrameItIsTheInputTwoSamplesLate) {
    GeneratorHarness h;
    auto in = TestSource::sine({.frequency = 441.0, .amplitude = 0.7});
    const std::vector<double> out = render(h, shifter({.input = in, .windowSize = 0.1}), 4 * 4800);
    // Voices restart at samples 1200, 2400, 3600 and 4800, so from 4800 on nothing is left of
    // their state at construction. At ratio 1 the delay then stays at 2.
    for (std::size_t n = 4800; n < out.size(); ++n) ASSERT_NEAR(out[n], in->at(0, static_cast<std::int64_t>(n) - 2), 1e-12) << n;
}

TEST(PitchShiftTest, RatioFourRestartsThreeFramesAndTwoSamplesBackAndArrivesAtTwo) {
    for (const double ratio : {4.0, 0.25}) {
        SCOPED_TRACE(testing::Message() << "ratio " << ratio);
        GeneratorHarness h;
        auto p = shifter({.input = sine(220.0), .pitchRatio = ratio, .windowSize = 0.1});
        render(h, p, 1200, 400);  // the quarter that stands at construction
        EXPECT_EQ(p->stage(), 3);
        EXPECT_EQ(p->counter(), 0);
        render(h, p, 1);  // voice 0 restarts, then moves one sample
        EXPECT_EQ(p->stage(), 0);
        // Above 1 the delay shrinks by ratio - 1 a sample, so it must start far enough back not to
        // run out: at ratio 4, 2 + 3 x 4800 = 14402, falling by 3 a sample. Below 1 the delay
        // grows, so it can start at 2.
        const double start = ratio >= 1.0 ? 2.0 + (ratio - 1.0) * 4800.0 : 2.0;
        EXPECT_EQ(p->voiceDelay(0), start + (1.0 - ratio));
        EXPECT_EQ(p->voiceDelaySlope(0), 1.0 - ratio);
        EXPECT_EQ(p->voiceRamp(0), p->slope());
        // With the sample above this makes 4800. The voice's next restart waits for the sample
        // after, so the delay read below is still that of the finished frame: 14402 - 14400 = 2,
        // or 2 + 3600.
        render(h, p, 4799);  // the rest of its frame
        EXPECT_EQ(p->voiceDelay(0), ratio >= 1.0 ? 2.0 : 2.0 + 0.75 * 4800.0);
    }
}

TEST(PitchShiftTest, ABlockEndingOnAStageEndRestartsAtTheNextBlockWithItsParameters) {
    GeneratorHarness h;
    auto ratio = TestSource::constant(1.0);
    ratio->scalar = 1.0;
    auto p = shifter({.input = sine(220.0), .pitchRatio = ratio, .windowSize = 0.1});
    render(h, p, 1200, 400);
    EXPECT_EQ(p->counter(), 0);
    EXPECT_EQ(p->stage(), 3) << "no restart before a sample needs it";
    // Changed after the boundary but before the next pull. A restart made early, at the end of the
    // last block, would have taken ratio 1 and left a delay slope of 0 instead of -1.
    ratio->scalar = 2.0;
    render(h, p, 8);
    EXPECT_EQ(p->stage(), 0);
    EXPECT_EQ(p->voiceDelaySlope(0), -1.0);
    // The counter runs down to the next stage: 1192 samples are left of 1200.
    EXPECT_EQ(p->counter(), 1200 - 8);
}

TEST(PitchShiftTest, TheWindowsAlwaysSumToTwoAsTheStagesTurn) {
    GeneratorHarness h;
    auto p = shifter({.input = sine(220.0), .pitchRatio = 1.3, .windowSize = 0.1});
    // 317 shares no factor with 1200, so the stops fall at different places within a quarter. The
    // 12680 samples in all cover more than two frames.
    for (int step = 0; step < 40; ++step) {
        render(h, p, 317);
        const double sum = p->voiceRamp(0) + p->voiceRamp(1) + p->voiceRamp(2) + p->voiceRamp(3);
        ASSERT_NEAR(sum, 2.0, 1e-12) << "after " << (step + 1) * 317 << " samples";
        // The restarted voice rises, the one half a frame on falls.
        if (p->counter() > 0) {
            EXPECT_GT(p->voiceRampSlope(p->stage()), 0.0);
            // This voice restarted two quarters earlier, so it is past the peak of its window.
            EXPECT_LT(p->voiceRampSlope((p->stage() + 2) % 4), 0.0);
        }
    }
}

// ---- Construction limits ----------------------------------------------------------------

TEST(PitchShiftTest, TheRingIsTheCaptureSizeRoundedUpToAPowerOfTwo) {
    EXPECT_EQ(shifter({.input = 0.0, .captureSize = 131072, .windowSize = 0.11})->captureSize(), 131072);
    // The size must exceed ceil(768000 x window) + 4, here 84480 + 4 = 84484, which the death test
    // below shows to be too small itself.
    EXPECT_EQ(shifter({.input = 0.0, .captureSize = 84486, .windowSize = 0.11})->captureSize(), 131072);
    // The least a tiny window allows: ceil(0.000768) + 4 = 5 is below 6.
    EXPECT_EQ(shifter({.input = 0.0, .captureSize = 6, .windowSize = 1e-9})->captureSize(), 8);
}

TEST(PitchShiftDeathTest, SizesOutsideTheLimitsStopTheProgram) {
    EXPECT_DEATH(shifter({.input = 0.0, .captureSize = 84484, .windowSize = 0.11}), "capture");
    EXPECT_DEATH(shifter({.input = 0.0, .captureSize = 5, .windowSize = 1e-9}), "capture");
    // Too small for the window's limit as well, which would be 5; the message expected is that of
    // the fixed minimum.
    EXPECT_DEATH(shifter({.input = 0.0, .captureSize = 3, .windowSize = 1e-12}), "at least 4");
    EXPECT_DEATH(shifter({.input = 0.0, .windowSize = 0.0}), "window");
    // NaN compares false with everything, so a check written as `window <= 0` would let it
    // through.
    EXPECT_DEATH(shifter({.input = 0.0, .windowSize = nan}), "window");
}

// ---- Seed ---------------------------------------------------------------------------------

TEST(PitchShiftTest, WithoutDispersionTheSeedChangesNothingAndSeedZeroIsTheReplacement) {
    auto play = [](std::optional<std::uint64_t> seed, double pitchDispersion, double timeDispersion) {
        GeneratorHarness h;
        // The frame is 2400 samples, so 6000 samples hold nine restarts, at 600, 1200 and so on to
        // 5400, enough for the seed to show.
        return render(h,
                      shifter({.input = sine(330.0),
                               .pitchRatio = 1.5,
                               .pitchDispersion = pitchDispersion,
                               .timeDispersion = timeDispersion,
                               .seed = seed,
                               .windowSize = 0.05}),
                      6000);
    };
    EXPECT_EQ(play(1, 0.0, 0.0), play(2, 0.0, 0.0));
    EXPECT_EQ(play(1, 0.0, 0.0), play(std::nullopt, 0.0, 0.0));
    EXPECT_NE(play(1, 0.1, 0.01), play(2, 0.1, 0.01));
    EXPECT_EQ(play(0, 0.1, 0.01), play(GranularBase::zeroSeedReplacement, 0.1, 0.01));
    // Read without a pull: the replacement is already in place at construction.
    EXPECT_EQ(shifter({.input = 0.0, .seed = 0})->rngState(), GranularBase::zeroSeedReplacement);
}

TEST(PitchShiftTest, EachRestartDrawsTheDispersionThenTheTimeSpread) {
    constexpr std::uint64_t seed = 0x1234567;
    GeneratorHarness h;
    auto p = shifter({.input = sine(330.0), .pitchRatio = 1.5, .pitchDispersion = 0.2, .timeDispersion = 0.01, .seed = seed, .windowSize = 0.1});
    // One sample past the first quarter, so exactly one restart has drawn.
    render(h, p, 1201);
    BrellinRandom draws(seed);
    // Maps a draw between 0 and 1 onto -1 to 1, giving a ratio from 1.3 to 1.7. This statement
    // must stay ahead of the next, as the two draws come from one sequence.
    const double r = 1.5 + 0.2 * (2.0 * draws.unit() - 1.0);
    // The time spread adds up to 0.01 x 48000 = 480 samples. The ratio cannot fall below 1 here,
    // so the start for a shrinking delay applies.
    const double d = 2.0 + (r - 1.0) * 4800.0 + draws.unit() * 0.01 * rate;
    EXPECT_EQ(p->voiceDelaySlope(0), 1.0 - r);
    EXPECT_NEAR(p->voiceDelay(0), d + (1.0 - r), 1e-9);
    // Equal states show that the restart took two draws and no more.
    EXPECT_EQ(p->rngState(), draws.state());
}

// ---- Values that are not finite -----------------------------------------------------------

// A ratio that is not finite plays as 1, a dispersion or a time dispersion
// that is not finite as 0: the very samples, and never a NaN delay.
TEST(PitchShiftTest, NonFiniteRatiosAndDispersionsPlayAsOneAndZero) {
    struct Case {
        double ratio;
        double dispersion;
        double spread;
    };
    auto play = [](double ratio, double dispersion, double spread) {
        GeneratorHarness h;
        auto p = shifter({.input = sine(330.0), .pitchRatio = ratio, .pitchDispersion = dispersion,
                          .timeDispersion = spread, .seed = 5, .windowSize = 0.05});
        // At 2400 samples a frame, 4000 samples take each voice through at least one restart with
        // the values under test.
        std::vector<double> out = render(h, p, 4000);
        for (int v = 0; v < 4; ++v) EXPECT_TRUE(std::isfinite(p->voiceDelay(v))) << "voice " << v;
        return out;
    };
    const std::vector<double> unshifted = play(1.0, 0.0, 0.0);
    for (const Case c : {Case{nan, 0.0, 0.0}, Case{inf, 0.0, 0.0}, Case{-inf, 0.0, 0.0}, Case{1.0, nan, 0.0},
                         Case{1.0, inf, 0.0}, Case{1.0, 0.0, nan}, Case{1.0, 0.0, inf}, Case{nan, -inf, nan}}) {
        SCOPED_TRACE(testing::Message() << "ratio " << c.ratio << ", dispersion " << c.dispersion << ", spread " << c.spread);
        const std::vector<double> out = play(c.ratio, c.dispersion, c.spread);
        for (const double v : out) ASSERT_TRUE(std::isfinite(v));
        EXPECT_EQ(out, unshifted);
    }
    // In range, the ratio is limited: 9 plays as 4, 0.01 as 0.25.
    EXPECT_EQ(play(9.0, 0.0, 0.0), play(4.0, 0.0, 0.0));
    EXPECT_EQ(play(0.01, 0.0, 0.0), play(0.25, 0.0, 0.0));
}

// ---- Pitch ---------------------------------------------------------------------------------

// Without time dispersion a steady sine's phase moves on by f (1 - r) D cycles
// from restart to restart (D the quarter frame), so the strongest line lies
// at r f + s / D, s the distance of that count from the nearest whole number.
TEST(PitchShiftTest, ASteadySinesStrongestLineFollowsTheRestartLaw) {
    struct Case {
        double frequency;
        double ratio;
        double line;
    };
    for (const Case c : {Case{110.0, 2.0, 219.09}, Case{196.0, 2.0, 377.82}, Case{329.63, 2.0, 656.90},
                         Case{659.26, 0.5, 331.99}}) {
        SCOPED_TRACE(testing::Message() << c.frequency << " Hz x " << c.ratio);
        // A quarter of the 0.11 s window, in seconds.
        const double quarter = 0.0275;
        // For 110 Hz at ratio 2 this is -3.025 cycles, 0.025 below the nearest whole number, so
        // the line lies at 220 - 0.025 / 0.0275 = 219.09 Hz.
        const double x = c.frequency * (1.0 - c.ratio) * quarter;
        EXPECT_NEAR(c.ratio * c.frequency + (x - std::round(x)) / quarter, c.line, 0.005) << "the law itself";
        GeneratorHarness h;
        const std::vector<double> out =
            render(h, shifter({.input = sine(c.frequency), .pitchRatio = c.ratio, .windowSize = 0.11}), 9600 + (1 << 16));
        // Analysis starts after the first frame of 5280 samples. Lines that restarts can produce
        // lie 1 / 0.0275 = 36.4 Hz apart, so half a hertz cannot confuse two of them.
        EXPECT_NEAR(dominantFrequency(out, {.start = 9600, .points = 1 << 16}), c.line, 0.5);
    }
}

// ---- Allocation ------------------------------------------------------------------------
// Pulled whole or in pieces it gives the same bits: a row of the table in
// tests/BrellinSynth/EndToEnd/BoardGeneratorTests.cpp.

TEST(PitchShiftTest, PullsAllocateNothing) {
    GeneratorHarness h;
    const std::vector<std::shared_ptr<Generator>> roots = {
        shifter({.input = sine(196.0), .pitchRatio = 1.7, .pitchDispersion = 0.05, .timeDispersion = 0.01, .seed = 11, .windowSize = 0.02}),
        shifter({.input = 0.2, .pitchRatio = sine(1.0, 1.0), .timeDispersion = sine(2.0, 0.01), .windowSize = 0.01})};
    // Built before the guard, since making the list may itself allocate.
    const auto segments = GeneratorHarness::variedSegments();
    // Nothing is pulled beforehand, so the first block, where the frame is worked out, is covered
    // as well.
    AllocationGuard guard;
    for (int round = 0; round < 20; ++round) h.pullRoots(roots, segments);
}

}  // namespace
}  // namespace fuzzmoor::test
