// The granular pitch shifter: its window and hop, the delay and gain at
// ratio 1, the pitch of a shifted tone, where a grain starts in the ring,
// the limits of the ratio and the spacing, the draws of a full pool, the
// capture it refuses, and its pulls.
#include "BrellinSynth/Generators/Grains/TuneablePitchShift.h"

#include "BrellinSynth/Random/BrellinRandom.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/SignalRender.h"
#include "tests/support/SpectrumPeaks.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

FUZZMOOR_CONFORMANCE_ROW(TuneablePitchShiftGeneratorInput) {
    ConformanceRow row;
    row.name = "TuneablePitchShift.Audio (generator input)";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<TuneablePitchShift::Audio>(TuneablePitchShift::Parameters{
            .input = TestSource::sine({.frequency = 441.0}), .pitchRatio = 1.5, .overlap = 6, .pitchDispersion = 0.05,
            .timeDispersion = 0.001, .captureSize = 4000, .seed = 7, .mul = 0.5, .add = 0.25, .windowSize = 0.005});
    };
    row.rateClass = RateClass::audio;
    return row;
}

FUZZMOOR_CONFORMANCE_ROW(TuneablePitchShiftConstantInput) {
    ConformanceRow row;
    row.name = "TuneablePitchShift.Audio (constant input)";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<TuneablePitchShift::Audio>(
            TuneablePitchShift::Parameters{.input = 0.3, .pitchRatio = 0.7, .captureSize = 4000, .seed = 7, .windowSize = 0.005});
    };
    row.rateClass = RateClass::audio;
    return row;
}

/// Ratio `ratio` on `input`, window 0.1 s, the smallest capture it takes.
std::shared_ptr<TuneablePitchShift::Audio> shifter(ValidGeneratorInput input, ValidGeneratorInput ratio, int overlap = 4,
                                                   ValidGeneratorInput timeDispersion = 0.0, std::uint64_t seed = 3) {
    return std::make_shared<TuneablePitchShift::Audio>(TuneablePitchShift::Parameters{
        .input = input, .pitchRatio = ratio, .overlap = overlap, .timeDispersion = timeDispersion, .captureSize = 76800, .seed = seed});
}

std::shared_ptr<TestSource> tone(double hz) {
    auto s = TestSource::sine({.frequency = hz, .amplitude = 0.5});
    s->running = true;
    return s;
}

// Window 0.1 s, overlap 4: grains of 4800 samples every 1200, their
// triangles stepping 1/2400; four grains sum to 2, so the output is twice
// the input, read 4799 samples back (written, then the head moved on).
TEST(TuneablePitchShiftTest, AtRatioOneFourGrainsGiveTwiceTheInputWindowLessOneSamplesLate) {
    GeneratorHarness h;
    auto in = runningNoise();
    auto g = shifter(in, 1.0);
    const Channels out = renderGuardedBlocks(h, g, 40);
    EXPECT_EQ(g->windowSamples(), 4800);
    EXPECT_EQ(g->hopSamples(), 1200.0);
    EXPECT_EQ(g->pool().activeGrain(0).windowInc, 1.0 / 2400.0);
    EXPECT_EQ(g->pool().activeCount(), 4);
    for (std::size_t n = 3600; n < out[0].size(); ++n) {
        const double late = n >= 4799 ? in->at(0, static_cast<std::int64_t>(n) - 4799) : 0.0;
        ASSERT_NEAR(out[0][n], 2.0 * late, 1e-9) << n;
    }
}

// The window follows the engine's rate at the next block.
TEST(TuneablePitchShiftTest, TheWindowFollowsTheEnginesRate) {
    auto g = shifter(runningNoise(), 1.0);
    GeneratorHarness h;
    renderGuardedBlocks(h, g, 1);
    EXPECT_EQ(g->windowSamples(), 4800);
    GeneratorHarness faster({.sampleRate = 96000.0});
    renderGuardedBlocks(faster, g, 2);
    EXPECT_EQ(g->windowSamples(), 9600);
    EXPECT_EQ(g->hopSamples(), 2400.0);
}

// Restarts every 1200 samples, a whole number of input cycles apart, keep
// the grains in phase: the line lands on r x f.
TEST(TuneablePitchShiftTest, AShiftedToneLandsOnRatioTimesItsFrequency) {
    struct Case {
        double hz;
        double ratio;
    };
    for (const Case c : {Case{440.0, 2.0}, Case{400.0, 1.5}}) {
        SCOPED_TRACE(c.hz);
        GeneratorHarness h;
        const Channels out = renderGuardedBlocks(h, shifter(tone(c.hz), c.ratio), 150);
        EXPECT_NEAR(dominantFrequency(out[0], {.start = 9600, .points = 1 << 16}), c.hz * c.ratio, 0.5);
    }
}

// Ratio 4: a grain starts 4W back, so its 4800 steps of 4 end where the
// write head stood at its start; below 1 it starts W back. 0.1 acts as 0.25
// and 9 as 4; NaN as 4.
TEST(TuneablePitchShiftTest, TheRatioIsHeldWithinAQuarterAndFourAndAtFourAGrainEndsAtTheHead) {
    struct Case {
        double ratio;
        double acting;
    };
    for (const Case c : {Case{4.0, 4.0}, Case{0.1, 0.25}, Case{9.0, 4.0}, Case{std::nan(""), 4.0}, Case{1.0, 1.0}}) {
        SCOPED_TRACE(c.ratio);
        GeneratorHarness h;
        auto g = shifter(0.0, c.ratio);
        g->calculatedSamples(h.beginSegment({.length = 1}), 1);
        const GrainState& grain = g->pool().activeGrain(0);
        EXPECT_EQ(grain.phaseInc, c.acting);
        // Written at frame 0, the head at 1 when the grain starts.
        const double start = 1.0 - std::max(4800.0, c.acting * 4800.0) + 76800.0;
        EXPECT_EQ(grain.phase, start + c.acting);
    }
}

// A time dispersion of a second against a 1200-sample hop: some spacings
// fall to the least, 1 sample.
TEST(TuneablePitchShiftTest, SpacingsAreAtLeastOneSample) {
    GeneratorHarness h;
    auto g = shifter(runningNoise(), 1.3, 4, 1.0, 0x77);
    double shortest = 1e9;
    for (int n = 0; n < 4000; ++n) {
        g->calculatedSamples(h.beginSegment({.length = 1}), 1);
        shortest = std::min(shortest, g->pool().nextHopSize());
    }
    EXPECT_EQ(shortest, 1.0);
}

// Overlap 100: an attempt every 48 samples, so 64 grains of 4800 fill the
// pool; the 84 attempts of 4000 samples take two draws each all the same.
TEST(TuneablePitchShiftTest, AnAttemptIntoAFullPoolStillDrawsTwice) {
    GeneratorHarness h;
    auto g = shifter(runningNoise(), 1.3, 100, 0.0, 0x77);
    for (int n = 0; n < 4000; n += 500) g->calculatedSamples(h.beginSegment({.length = 500}), 500);
    EXPECT_EQ(g->pool().activeCount(), 64);
    BrellinRandom draws(0x77);
    for (int d = 0; d < 2 * 84; ++d) draws.unit();
    EXPECT_EQ(g->rngState(), draws.state());
}

TEST(TuneablePitchShiftDeathTest, ACaptureShortOfFourWindowsAt192kHzStopsTheProgram) {
    const auto make = [](std::int64_t capture, double window, int overlap) {
        return TuneablePitchShift::Audio(TuneablePitchShift::Parameters{
            .input = 0.0, .overlap = overlap, .captureSize = capture, .windowSize = window});
    };
    EXPECT_DEATH(make(76799, 0.1, 4), "4 windows");
    EXPECT_EQ(make(76800, 0.1, 4).captureSize(), 76800);
    EXPECT_DEATH(make(76800, 0.0, 4), "window size");
    EXPECT_DEATH(make(76800, 0.1, 0), "overlap");
    EXPECT_DEATH(make(3, 1e-6, 4), "above 3");
}

TEST(TuneablePitchShiftTest, PullsAllocateNothing) {
    GeneratorHarness h;
    const std::vector<std::shared_ptr<Generator>> roots = {
        shifter(runningNoise(), 1.7, 7, 0.01, 5),
        std::make_shared<TuneablePitchShift::Audio>(TuneablePitchShift::Parameters{
            .input = 0.25, .pitchRatio = TestSource::sine({.frequency = 2.0}), .overlap = 3, .pitchDispersion = 0.1, .captureSize = 20000,
            .interpolation = TableInterpolation::cubic, .seed = 6, .windowSize = 0.02})};
    const auto segments = GeneratorHarness::variedSegments();
    AllocationGuard guard;
    for (int round = 0; round < 20; ++round) h.pullRoots(roots, segments);
}

}  // namespace
}  // namespace fuzzmoor::test
