// The stereo granulator: one grain always sounding at overlap 1, centred
// grains at spread 0, the grain and overlap limits, its seed, silence, and
// its pulls.
#include "BrellinFuzzmoor/Generators/StereoGranulator.h"

#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/SignalRender.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// At 48 kHz a grain is 0.02 * 48000 = 960 frames, and overlap 3 starts one every 320. The longest
// grain is 0.5 s, or 24000 frames.
StereoGranulator::Parameters wash(ValidGeneratorInput input) {
    return StereoGranulator::Parameters{
        .input = std::move(input), .maxGrainSize = 0.5, .grainSize = 0.02, .overlap = 3.0, .spread = 0.8, .sampleRate = 48000.0};
}

std::shared_ptr<StereoGranulator> granulator(const StereoGranulator::Parameters& p) {
    return std::make_shared<StereoGranulator>(p);
}

FUZZMOOR_CONFORMANCE_ROW(StereoGranulator) {
    ConformanceRow row;
    row.name = "StereoGranulator";
    row.make = [](GeneratorHarness&) { return granulator(wash(TestSource::sine({.frequency = 441.0}))); };
    row.rateClass = RateClass::audio;
    // The granulator writes a left and a right channel, so the row states the count.
    row.outputChannels = 2;
    return row;
}

FUZZMOOR_CONFORMANCE_ROW(StereoGranulatorConstantInput) {
    ConformanceRow row;
    row.name = "StereoGranulator (constant input)";
    row.make = [](GeneratorHarness&) { return granulator(wash(0.3)); };
    row.rateClass = RateClass::audio;
    row.outputChannels = 2;
    return row;
}

// Returns both channels. The harness and the granulator are new on each call, so grains and random
// state start over.
Channels render(const StereoGranulator::Parameters& p, int blocks = 8, std::initializer_list<int> cuts = {}) {
    GeneratorHarness h;
    return renderBlocks(h, granulator(p), blocks, cuts);
}

/// The granulator's table: entry j = 0.5 - 0.5 cos(2 pi j / 2048).
double hann(std::int64_t j) { return 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(j) / 2048.0); }

// A grain of G starts every G samples, each on the sample after the last
// ended: the input through a Hann window that repeats without a gap.
TEST(StereoGranulatorTest, AtOverlapOneOneGrainAlwaysSoundsAndTheInputComesOutThroughARepeatingWindow) {
    // Overlap 1 makes the spawn interval equal to the grain length, and spread 0 fixes the pan at
    // the centre. The expected sample is then a product of three known factors.
    StereoGranulator::Parameters p = wash(runningNoise());
    p.overlap = 1.0;
    p.spread = 0.0;
    const Channels out = render(p);
    const int g = 960;  // 20 ms
    // The centre gain is cos(pi/4), about 0.7071. The product below is compared for exact
    // equality, so its factors must stay in this order: grouping them differently can change the
    // last bit.
    const double left = std::cos(std::numbers::pi / 4.0);
    EXPECT_EQ(out[0][0], 0.0) << "the first grain sounds from the second sample";
    for (std::size_t n = 1; n < out[0].size(); ++n) {
        // Grain positions count from sample 1. The table is read at the whole-number entry below,
        // without interpolation: phase 1 gives 2048 / 960 = 2, and phase 480 gives entry 1024,
        // where the window reaches 1. The noise is taken at n itself, so the grain adds no delay.
        const auto phase = static_cast<std::int64_t>((n - 1) % g);
        ASSERT_EQ(out[0][n], left * hann(phase * 2048 / g) * hashNoise(static_cast<std::int64_t>(n))) << n;
    }
}

TEST(StereoGranulatorTest, AtSpreadZeroBothChannelsAreEqualUpToRounding) {
    StereoGranulator::Parameters p = wash(runningNoise());
    p.spread = 0.0;
    const Channels out = render(p);
    double loudest = 0.0;
    for (std::size_t n = 0; n < out[0].size(); ++n) {
        loudest = std::max(loudest, std::abs(out[0][n]));
        // The tolerance leaves room for the two channel gains to differ in their last bit, as the
        // cosine and sine of pi/4 may.
        ASSERT_NEAR(out[0][n], out[1][n], 1e-15) << n;
    }
    // Two silent channels would also be equal, so the render has to be audible for the comparison
    // to count.
    EXPECT_GT(loudest, 0.1);
    p.spread = 1.0;
    const Channels spread = render(p);
    EXPECT_NE(spread[0], spread[1]);
}

TEST(StereoGranulatorTest, GrainAndOverlapAreHeldWithinTheirLimits) {
    struct Case {
        double grain;
        double overlap;
        int frames;
        int interval;
    };
    // The shortest grain is 144 frames (3 ms), and NaN, negative and infinite sizes all land
    // there, while a finite 0.9 s stops at 24000. Overlap is rounded and held to 1 to 24: 1.4
    // gives 1, and 2.5 gives 3, so 4800 / 3 = 1600. In the last case 0.0031 s is 148.8 frames,
    // rounded to 149, and 149 / 24 gives an interval of 6.
    for (const Case c : {Case{0.001, 4.0, 144, 36}, Case{nan, 4.0, 144, 36}, Case{-1.0, 4.0, 144, 36},
                         Case{0.9, 4.0, 24000, 6000}, Case{HUGE_VAL, 4.0, 144, 36}, Case{0.1, 30.0, 4800, 200},
                         Case{0.1, 0.0, 4800, 4800}, Case{0.1, nan, 4800, 4800}, Case{0.1, 1.4, 4800, 4800},
                         Case{0.1, 2.5, 4800, 1600}, Case{0.0031, 100.0, 149, 6}}) {
        SCOPED_TRACE(testing::Message() << "grain " << c.grain << ", overlap " << c.overlap);
        GeneratorHarness h;
        StereoGranulator::Parameters p = wash(runningNoise());
        p.grainSize = c.grain;
        p.overlap = c.overlap;
        const auto g = granulator(p);
        (void)h.pull(g, GeneratorHarness::Segment{.length = 512});
        // Both readings are taken after one pull, in which the granulator has processed its
        // controls.
        EXPECT_EQ(g->grainFrames(), c.frames);
        EXPECT_EQ(g->spawnInterval(), c.interval);
    }
    GeneratorHarness h;
    StereoGranulator::Parameters p = wash(runningNoise());
    // Overlap 30 is held to 24, so a 960-frame grain starts every 40 samples. Once 960 samples
    // have passed, as many grains end as start, and 24 stay sounding.
    p.overlap = 30.0;
    const auto busy = granulator(p);
    renderBlocks(h, busy, 4);
    EXPECT_EQ(busy->activeVoices(), 24);
}

TEST(StereoGranulatorTest, OneSeedPlaysOneWaySeedZeroIsNoSeedAndSilenceStaysSilent) {
    // The seed is the one thing that varies between these renders. Zero and an absent seed must
    // both play exactly as the default state does.
    auto seeded = [](std::optional<std::uint64_t> seed) {
        StereoGranulator::Parameters p = wash(runningNoise());
        p.seed = seed;
        return render(p);
    };
    EXPECT_EQ(seeded(42), seeded(42));
    EXPECT_NE(seeded(42), seeded(43));
    EXPECT_EQ(seeded(0), seeded(std::nullopt));
    EXPECT_EQ(seeded(std::nullopt), seeded(StereoGranulator::defaultState));

    // Exact zeros are expected: grains scale the input and add nothing of their own.
    for (const auto& channel : render(wash(0.0)))
        for (const double v : channel) ASSERT_EQ(v, 0.0);
}

TEST(StereoGranulatorTest, PulledWholeOrInPiecesItGivesTheSameBitsAndPullsAllocateNothing) {
    // Cutting blocks after samples 1 and 300 makes grains start and end on both sides of a cut, so
    // the voices and the spawn countdown have to carry over between pulls.
    EXPECT_EQ(render(wash(runningNoise()), 6, {1, 300}), render(wash(runningNoise()), 6));
    GeneratorHarness h;
    StereoGranulator::Parameters moving = wash(runningNoise());
    // The second root takes its grain size from a generator and runs at the overlap limit of 24,
    // which covers control changes with the most voices in use.
    moving.grainSize = TestSource::sine({.frequency = 2.0, .amplitude = 0.2});
    moving.overlap = 24.0;
    const std::vector<std::shared_ptr<Generator>> roots = {granulator(wash(runningNoise())), granulator(moving)};
    const auto segments = GeneratorHarness::variedSegments();
    // The guard covers the rest of the scope, so the roots and segments, which allocate while
    // being built, have to exist before it.
    AllocationGuard guard;
    for (int round = 0; round < 20; ++round) h.pullRoots(roots, segments);
}

}  // namespace
}  // namespace fuzzmoor::test
