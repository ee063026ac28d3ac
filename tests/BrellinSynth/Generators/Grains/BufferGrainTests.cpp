// The buffer granulator: where grains start in the buffer and where they
// end, backwards and looping, the three reads, the full pool's draws, source
// swaps and the silence without a source, and its pulls.
#include "BrellinSynth/Generators/Grains/BufferGrain.h"

#include "BrellinSynth/Random/BrellinRandom.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/SignalRender.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

const double centre = std::cos(std::numbers::pi / 4.0);

/// A mono buffer whose frame j holds scale x (j + offset): a read tells where it read.
std::shared_ptr<BrellinBuffer> ramp(std::int64_t frames, double scale = 1.0, double offset = 0.0) {
    auto b = std::make_shared<BrellinBuffer>(frames, 1);
    b->fill([scale, offset](std::int64_t i, std::int64_t) { return scale * (static_cast<double>(i) + offset); });
    return b;
}

std::shared_ptr<BrellinBuffer> flat() {
    auto t = std::make_shared<BrellinBuffer>(4, 1);
    t->fill(1.0);
    return t;
}

FUZZMOOR_CONFORMANCE_ROW(BufferGrain) {
    ConformanceRow row;
    row.name = "BufferGrain";
    row.make = [](GeneratorHarness&) {
        auto source = std::make_shared<BrellinBuffer>(3000, 2);
        for (std::int64_t f = 0; f < 3000; ++f) source->setValue(hashNoise(f), f, 0);
        return std::make_shared<BufferGrain>(BufferGrain::Parameters{.source = source, .position = 0.4, .positionSpread = 0.3,
                                                                     .duration = 0.004, .pan = 0.2, .pitchRatio = 1.3,
                                                                     .pitchDispersion = 0.2, .density = 2000.0, .seed = 7,
                                                                     .mul = 0.5, .add = 0.25});
    };
    row.rateClass = RateClass::audio;
    row.outputChannels = 2;
    return row;
}

std::shared_ptr<BufferGrain> grains(const BufferGrain::Parameters& p) { return std::make_shared<BufferGrain>(p); }

// ---- Where grains play -----------------------------------------------------------------

// Position 1 starts at the last frame; at rate 1 the next frame lies beyond
// the buffer, so a grain that does not loop ends after its first sample.
TEST(BufferGrainTest, PositionOneStartsAtTheLastFrameWhereAGrainThatDoesNotLoopEndsAfterOneSample) {
    GeneratorHarness h;
    auto g = grains({.source = ramp(1000), .position = 1.0, .duration = 0.1, .density = 1.0, .window = flat(), .seed = 3});
    const Channels out = renderGuardedBlocks(h, g, 1);
    EXPECT_EQ(out[0][0], 999.0 * centre);
    EXPECT_EQ(firstNonZeroAt(out[0], 1), -1);
    EXPECT_EQ(g->pool().activeCount(), 0);
}

// Rate -1 from frame 10 of a ramp of j + 1: frames 10 ... 0, then the grain
// ends as it passes frame 0.
TEST(BufferGrainTest, ANegativeRatePlaysBackwardsAndEndsPastFrameZero) {
    GeneratorHarness h;
    auto g = grains({.source = ramp(1000, 1.0, 1.0), .position = 0.01, .duration = 0.1, .pitchRatio = -1.0, .density = 1.0,
                     .window = flat(), .seed = 3});
    const Channels out = renderGuardedBlocks(h, g, 1);
    for (int n = 0; n <= 10; ++n) EXPECT_EQ(out[0][static_cast<std::size_t>(n)], (11 - n) * centre) << n;
    EXPECT_EQ(firstNonZeroAt(out[0], 11), -1);
}

// Rate 0 holds each grain on its start frame, one grain at a time (48
// samples every 48): spread 1 around 0.5 reaches both ends and holds a
// quarter of the starts at each.
TEST(BufferGrainTest, PositionSpreadOneAroundTheMiddleCoversTheWholeBufferHeldAtItsEnds) {
    GeneratorHarness h;
    auto g = grains({.source = ramp(1000), .position = 0.5, .positionSpread = 1.0, .duration = 0.001, .pitchRatio = 0.0,
                     .density = 1000.0, .window = flat(), .seed = 3});
    const Channels out = renderGuardedBlocks(h, g, 200);
    int first = 0;
    int last = 0;
    double lowest = 1e9;
    double highest = -1e9;
    const int starts = static_cast<int>(out[0].size()) / 48;
    for (int k = 0; k < starts; ++k) {
        const double frame = out[0][static_cast<std::size_t>(48 * k)] / centre;
        first += frame < 0.5 ? 1 : 0;
        last += frame > 998.5 ? 1 : 0;
        if (frame > 0.5 && frame < 998.5) {
            lowest = std::min(lowest, frame);
            highest = std::max(highest, frame);
        }
    }
    EXPECT_NEAR(first / static_cast<double>(starts), 0.25, 0.04);
    EXPECT_NEAR(last / static_cast<double>(starts), 0.25, 0.04);
    EXPECT_LT(lowest, 10.0);
    EXPECT_GT(highest, 989.0);
}

// At whole positions all three reads give the frame itself; a looping grain
// wraps by the frame count (500 ... 999, then 0, 1, ...).
TEST(BufferGrainTest, NoneLinearAndCubicAgreeOnARampAtWholePositionsAndLoopingWrapsByTheFrameCount) {
    auto play = [](TableInterpolation interpolation) {
        GeneratorHarness h;
        return renderGuardedBlocks(h, grains({.source = ramp(1000), .position = 0.5, .duration = 0.02, .density = 1.0, .window = flat(),
                                       .loop = true, .interpolation = interpolation, .seed = 3}),
                            2)[0];
    };
    const std::vector<double> linear = play(TableInterpolation::linear);
    EXPECT_EQ(play(TableInterpolation::none), linear);
    EXPECT_EQ(play(TableInterpolation::cubic), linear);
    for (int n = 0; n < 960; ++n) ASSERT_EQ(linear[static_cast<std::size_t>(n)], ((500 + n) % 1000) * centre) << n;
}

// ---- Draws --------------------------------------------------------------------------------

// Four draws for every grain that starts, none for an attempt into a full
// pool: 512 attempts, 64 grains, 256 draws. Seed 0 takes the replacement state.
// The buffer is long enough that no grain leaves it within the block.
TEST(BufferGrainTest, AFullPoolTakesNoDraw) {
    for (const std::uint64_t seed : {std::uint64_t{0}, std::uint64_t{0x51f15e}}) {
        SCOPED_TRACE(seed);
        GeneratorHarness h;
        auto g = grains({.source = ramp(10000), .positionSpread = 0.5, .duration = 0.1, .pitchDispersion = 0.1, .density = 48000.0,
                         .seed = seed});
        g->setRateSpread(0.2);
        g->setPanSpread(0.3);
        renderGuardedBlocks(h, g, 1);
        ASSERT_EQ(g->pool().activeCount(), 64);
        BrellinRandom draws(seed == 0 ? GranularBase::zeroSeedReplacement : seed);
        for (int d = 0; d < 63 * 4; ++d) draws.unit();
        const double u1 = draws.unit();
        const double u2 = draws.unit();
        const double u3 = draws.unit();
        draws.unit();
        EXPECT_EQ(g->rngState(), draws.state());
        const GrainState& last = g->pool().activeGrain(63);
        EXPECT_EQ(last.phaseInc, 1.0 + 0.1 * (2.0 * u2 - 1.0) + 0.2 * (2.0 * u3 - 1.0));
        EXPECT_NEAR(last.phase, std::max(0.0, 0.5 * (2.0 * u1 - 1.0) * 10000.0) + (512 - 63) * last.phaseInc, 1e-9);
    }
}

// ---- Sources -------------------------------------------------------------------------------

// A grain from frame 500 of a 1000-frame ramp has reached frame 1012 when a
// 2000-frame ramp (10 a frame) comes in: it reads 10120 there, and the grain
// started at sample 600 starts at frame 1000 of the new buffer.
TEST(BufferGrainTest, ASwappedSourceServesNewGrainsFromTheNextBlockAndSoundingGrainsKeepTheirFrame) {
    GeneratorHarness h;
    auto g = grains({.source = ramp(1000), .position = 0.5, .duration = 0.1, .density = 80.0, .window = flat(), .loop = true, .seed = 3});
    renderGuardedBlocks(h, g, 1);
    ASSERT_TRUE(g->swapSource(ramp(2000, 10.0), h.engine()));
    const Channels out = renderGuardedBlocks(h, g, 1);
    EXPECT_EQ(out[0][0], 10120.0 * centre);
    EXPECT_NEAR(out[0][600 - 512], (11000.0 + 10000.0) * centre, 1e-9);

    // A grain that does not loop, past the end of a shorter buffer swapped
    // in, reads its last frame once and ends.
    GeneratorHarness shorter;
    auto once = grains({.source = ramp(2000), .position = 0.5, .duration = 0.1, .density = 1.0, .window = flat(), .seed = 3});
    renderGuardedBlocks(shorter, once, 1);  // at frame 1512
    ASSERT_TRUE(once->swapSource(ramp(1000), shorter.engine()));
    const Channels cut = renderGuardedBlocks(shorter, once, 1);
    EXPECT_EQ(cut[0][0], 999.0 * centre);
    EXPECT_EQ(firstNonZeroAt(cut[0], 1), -1);
}

// Without a source, or with one invalidated, the cloud is silent and stands
// still: once a source is back it goes on as if the gap had not been.
TEST(BufferGrainTest, WithoutAValidSourceTheCloudIsSilentAndItsSchedulerStandsStill) {
    auto cloud = [] {
        return grains({.source = ramp(3000, 0.001), .position = 0.2, .positionSpread = 0.2, .duration = 0.03, .pitchRatio = 1.2,
                       .pitchDispersion = 0.1, .density = 300.0, .seed = 5});
    };
    GeneratorHarness a;
    const Channels straight = renderGuardedBlocks(a, cloud(), 4);
    for (const bool invalidate : {false, true}) {
        SCOPED_TRACE(invalidate ? "invalidated" : "none");
        GeneratorHarness h;
        auto g = cloud();
        Channels out = renderGuardedBlocks(h, g, 2);
        const double hop = g->pool().hopCounter();
        const int live = g->pool().activeCount();
        const std::uint64_t state = g->rngState();
        auto kept = std::make_shared<BrellinBuffer>(3000, 1);
        kept->fill([](std::int64_t i, std::int64_t) { return 0.001 * static_cast<double>(i); });
        if (invalidate) {
            auto doomed = ramp(3000, 0.001);
            ASSERT_TRUE(g->swapSource(doomed, h.engine()));
            doomed->invalidate();
        } else {
            ASSERT_TRUE(g->swapSource(nullptr, h.engine()));
        }
        const Channels gap = renderGuardedBlocks(h, g, 3);
        for (const auto& channel : gap)
            for (const double v : channel) ASSERT_EQ(v, 0.0);
        EXPECT_EQ(g->pool().hopCounter(), hop);
        EXPECT_EQ(g->pool().activeCount(), live);
        EXPECT_EQ(g->rngState(), state);
        ASSERT_TRUE(g->swapSource(kept, h.engine()));
        const Channels after = renderGuardedBlocks(h, g, 2);
        for (int c = 0; c < 2; ++c) {
            auto& joined = out[static_cast<std::size_t>(c)];
            joined.insert(joined.end(), after[static_cast<std::size_t>(c)].begin(), after[static_cast<std::size_t>(c)].end());
        }
        EXPECT_EQ(out, straight);
    }
}

TEST(BufferGrainTest, PullsAllocateNothingSwapsIncluded) {
    GeneratorHarness h;
    auto looping = grains({.source = ramp(5000, 1e-4), .positionSpread = 0.5, .duration = 0.01, .pitchRatio = -0.7,
                           .pitchDispersion = 0.3, .density = 4000.0, .loop = true, .interpolation = TableInterpolation::cubic, .seed = 11});
    auto once = grains({.source = ramp(700, 1e-3), .position = 0.9, .duration = 0.02, .pitchRatio = 1.5, .density = 3000.0,
                        .interpolation = TableInterpolation::none, .seed = 12});
    const std::vector<std::shared_ptr<Generator>> roots = {looping, once};
    const std::vector<std::shared_ptr<BrellinBuffer>> sources = {ramp(3000, 1e-4), ramp(9000, 1e-4), nullptr};
    const auto segments = GeneratorHarness::variedSegments();
    for (int round = 0; round < 21; ++round) {
        ASSERT_TRUE(looping->swapSource(sources[static_cast<std::size_t>(round % 3)], h.engine()));
        ASSERT_TRUE(once->swapWindow(round % 2 == 0 ? flat() : nullptr, h.engine()));
        AllocationGuard guard;
        h.pullRoots(roots, segments);
    }
}

}  // namespace
}  // namespace fuzzmoor::test
