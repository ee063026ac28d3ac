/*
 * Checks two table oscillators: one blends four corner tables by x and y, the other blends
 * neighbouring tables in a list by position. Tiny four-frame tables, read one frame per sample
 * without interpolation, let expected output be written as the tables themselves. Phase and
 * pending table swaps live in the oscillator, and swaps take effect in a later pull, so the order
 * of swap and pull matters in these tests. Further tests cover rejected table shapes, block
 * splitting, allocation during pulls and a two-second offline render.
 */
#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Drivers/NRTDriver.h"
#include "BrellinSynth/Generators/Oscillators/VectorOscillator.h"
#include "BrellinSynth/Generators/Oscillators/WavetableMorph.h"
#include "BrellinSynth/Generators/Tables/WavetableFills.h"
#include "BrellinSynth/Generators/Tables/WavetableSet.h"

#include "tests/BrellinSynth/Drivers/NRTTestSupport.h"
#include "tests/BrellinSynth/Generators/Oscillators/TableTestSupport.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorChecks.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// The expected frames rest on the harness running at this rate, since frequencies are given as
// fractions of it.
constexpr double rate = 48000.0;

// Four 4-frame tables, read one frame per sample from frame 0.
const std::vector<double> A{1, 2, 3, 4}, B{-1, -2, -3, -4}, C{10, 20, 30, 40}, D{0.5, 0.25, 0.125, 0.0625};

// At rate / 4 a four-frame table advances exactly one frame per sample. Each call makes new
// buffers, so swapping or invalidating a table in one oscillator cannot disturb another. Callers
// change the returned struct before constructing from it.
VectorOscillator::Parameters corners(ValidGeneratorInput x, ValidGeneratorInput y, ValidGeneratorInput phase = 0.0) {
    return VectorOscillator::Parameters{.tableA = tableOf(A), .tableB = tableOf(B), .tableC = tableOf(C),
                                        .tableD = tableOf(D), .freq = rate / 4, .x = std::move(x), .y = std::move(y),
                                        .phase = std::move(phase), .interpolation = TableInterpolation::none};
}

std::shared_ptr<BrellinBuffer> sineOf(std::int64_t frames) {
    auto b = std::make_shared<BrellinBuffer>(frames, 1);
    b->fillSine();
    return b;
}

FUZZMOOR_CONFORMANCE_ROW(VectorOscillatorAudio) {
    ConformanceRow row;
    row.name = "VectorOscillator.Audio";
    row.make = [](GeneratorHarness&) {
        // The point (0.3, 0.6) lies inside the square, so all four tables contribute to the
        // output.
        auto p = corners(0.3, 0.6, 0.1);
        p.freq = 441.0;
        p.interpolation = TableInterpolation::cubic;
        p.mul = 0.5;
        p.add = 0.25;
        return std::make_shared<VectorOscillator::Audio>(p);
    };
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(VectorOscillatorControl) {
    ConformanceRow row;
    row.name = "VectorOscillator.Control";
    row.make = [](GeneratorHarness&) {
        auto p = corners(0.3, 0.6, 0.1);
        p.freq = 3.0;
        p.mul = 0.5;
        p.add = 0.25;
        return std::make_shared<VectorOscillator::Control>(p);
    };
    row.rateClass = RateClass::controlBlockControl;
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(WavetableMorphAudio) {
    ConformanceRow row;
    row.name = "WavetableMorph.Audio";
    row.make = [](GeneratorHarness&) {
        // Position 1.3 lies between the second and third tables, so the blend mixes C and D and
        // leaves A out.
        return std::make_shared<WavetableMorph::Audio>(WavetableMorph::Parameters{
            .tables = {tableOf(A), tableOf(C), tableOf(D)}, .freq = 441.0, .position = 1.3, .phase = 0.1,
            .interpolation = TableInterpolation::cubic, .mul = 0.5, .add = 0.25});
    };
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(WavetableMorphControl) {
    ConformanceRow row;
    row.name = "WavetableMorph.Control";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<WavetableMorph::Control>(WavetableMorph::Parameters{
            .tables = {tableOf(A), tableOf(C)}, .freq = 3.0, .position = 0.3, .mul = 0.5, .add = 0.25});
    };
    row.rateClass = RateClass::controlBlockControl;
    return row;
}

// Repeated calls on one generator continue its phase and apply swaps queued since the last call.
std::vector<double> pullOnce(GeneratorHarness& h, const std::shared_ptr<Generator>& g, int count) {
    return h.pull(g, GeneratorHarness::Segment{.length = count}).channel(0);
}

// The corners are A at (0, 0), B at (1, 0), C at (0, 1) and D at (1, 1). Coordinates outside 0 to
// 1 land on the nearest edge, and NaN counts as 0, so (NaN, NaN) gives A.
TEST(VectorOscillatorTest, CornersMeanAndClamping) {
    std::vector<double> mean(4);
    for (int i = 0; i < 4; ++i) mean[i] = 0.25 * (A[i] + B[i] + C[i] + D[i]);
    const struct {
        double x, y;
        std::vector<double> expected;
    } cases[] = {{0, 0, A}, {1, 0, B}, {0, 1, C}, {1, 1, D}, {-3, 0, A}, {7, 0, B}, {0, 7, C}, {nan, nan, A}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << ", y " << c.y);
        GeneratorHarness h;
        EXPECT_EQ(pullOnce(h, std::make_shared<VectorOscillator::Audio>(corners(c.x, c.y)), 4), c.expected);
    }
    GeneratorHarness h;
    const std::vector<double> middle = pullOnce(h, std::make_shared<VectorOscillator::Audio>(corners(0.5, 0.5)), 4);
    // The centre weighs each corner by a quarter; frame 0 is 0.25 * (1 - 1 + 10 + 0.5) = 2.625.
    // The tolerance allows for a blend that adds its terms in another order than the mean above.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(middle[i], mean[i], 1e-14);
}

// An offset is a fraction of a cycle, so 0.25 of four frames reads one frame ahead and starts at
// 2. phase() is counted in frames and leaves the offset out: after four samples it has wrapped to
// 0.
TEST(VectorOscillatorTest, APhaseOffsetReadsAheadWithoutMovingThePhase) {
    GeneratorHarness h;
    auto osc = std::make_shared<VectorOscillator::Audio>(corners(0.0, 0.0, 0.25));
    EXPECT_EQ(pullOnce(h, osc, 4), (std::vector<double>{2, 3, 4, 1}));
    EXPECT_EQ(osc->phase(), 0.0);
    // A generator offset shifts each sample by its own amount.
    auto offsets = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i == 1 ? -0.25 : 0.0; });
    auto shifted = std::make_shared<VectorOscillator::Audio>(corners(0.0, 0.0, offsets));
    // Only sample 1 is shifted, back from frame 1 to frame 0, so the value 1 appears twice and
    // sample 2 continues at 3.
    EXPECT_EQ(pullOnce(h, shifted, 4), (std::vector<double>{1, 1, 3, 4}));
}

// With x and y at 0 only A is heard, yet an empty C still silences the oscillator, leaving just
// the add value of 0.5. Swaps are taken up in corner order and stop at the empty corner, so the
// table queued for D waits until C is filled.
TEST(VectorOscillatorTest, ACornerWithoutATableSilencesAndHoldsBackTheLaterCorners) {
    GeneratorHarness h;
    auto p = corners(0.0, 0.0);
    p.add = 0.5;
    auto osc = std::make_shared<VectorOscillator::Audio>(p);
    EXPECT_EQ(pullOnce(h, osc, 1), std::vector<double>{1.5});
    ASSERT_TRUE(osc->swapTableC(nullptr, h.engine()));
    ASSERT_TRUE(osc->swapTableD(tableOf({5, 5, 5, 5}), h.engine()));
    EXPECT_EQ(pullOnce(h, osc, 3), std::vector<double>(3, 0.5));
    EXPECT_EQ(osc->phase(), 1.0) << "held while silent";
    EXPECT_EQ(osc->pendingSwapCount(VectorOscillator::Base::d), 1) << "D is not reached while C is empty";
    ASSERT_TRUE(osc->swapTableC(tableOf(C), h.engine()));
    // One pull is enough to take up C and then the waiting D.
    pullOnce(h, osc, 1);
    EXPECT_EQ(osc->pendingSwapCount(VectorOscillator::Base::d), 0);

    // A and B swapped before one block both play in it.
    auto blend = std::make_shared<VectorOscillator::Audio>(corners(0.5, 0.0));
    ASSERT_TRUE(blend->swapTableA(tableOf({7, 7, 7, 7}), h.engine()));
    ASSERT_TRUE(blend->swapTableB(tableOf({9, 9, 9, 9}), h.engine()));
    // The midpoint of 7 and 9 is 8. Had only A been replaced the result would be 3, and had only B
    // been replaced it would be 5.
    EXPECT_EQ(pullOnce(h, blend, 1), std::vector<double>{8.0});
}

// The table holds its own frame numbers, so an output value tells which frame was read. At one
// frame per sample, each 64-sample pull must end 64 frames further on, and the fourth wraps from
// 256 to 0. Using one ramp for every corner makes the blend position irrelevant.
TEST(VectorOscillatorTest, ControlReachesTheQuarterFramesBlockByBlock) {
    auto ramp = std::make_shared<BrellinBuffer>(256, 1);
    for (int i = 0; i < 256; ++i) ramp->recordingData()[i] = i;
    GeneratorHarness h;
    auto osc = std::make_shared<VectorOscillator::Control>(VectorOscillator::Parameters{
        .tableA = ramp, .tableB = ramp, .tableC = ramp, .tableD = ramp, .freq = rate / 256,
        .interpolation = TableInterpolation::none});
    for (const double frame : {64.0, 128.0, 192.0, 0.0}) EXPECT_EQ(pullOnce(h, osc, 64)[63], frame);
}

// Whole positions select a table and fractions mix its neighbours: 1.5 gives 0.5 * (10 + 0.5) =
// 5.25 at frame 0. Positions beyond the list stop at its first or last table, and NaN selects the
// first.
TEST(WavetableMorphTest, PositionsPickAndBlendTables) {
    const struct {
        double position;
        std::vector<double> expected;
    } cases[] = {{0, A}, {1, C}, {2, D}, {-1, A}, {5, D}, {nan, A},
                 {1.5, {0.5 * (C[0] + D[0]), 0.5 * (C[1] + D[1]), 0.5 * (C[2] + D[2]), 0.5 * (C[3] + D[3])}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "position " << c.position);
        GeneratorHarness h;
        auto morph = std::make_shared<WavetableMorph::Audio>(
            WavetableMorph::Parameters{.tables = {tableOf(A), tableOf(C), tableOf(D)}, .freq = rate / 4,
                                       .position = c.position, .interpolation = TableInterpolation::none});
        EXPECT_EQ(pullOnce(h, morph, 4), c.expected);
    }
}

TEST(WavetableMorphTest, InvalidatingAnyTableSilencesTheOutput) {
    GeneratorHarness h;
    auto middle = tableOf(C);
    auto morph = std::make_shared<WavetableMorph::Audio>(WavetableMorph::Parameters{
        .tables = {tableOf(A), middle, tableOf(D)}, .freq = rate / 4, .position = 0.0, .add = 0.5});
    // Moves the phase to frame 2 first, so the check below can tell a held phase from one that was
    // reset or kept running.
    pullOnce(h, morph, 2);
    middle->invalidate();
    EXPECT_EQ(pullOnce(h, morph, 4), std::vector<double>(4, 0.5)) << "even a table the position does not reach";
    EXPECT_EQ(morph->phase(), 2.0);
}

TEST(VectorAndMorphDeathTest, TablesOfTheWrongShapeStopTheProgram) {
    // The threadsafe style runs the test binary again for each death check instead of only
    // forking, which matters if threads already exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(WavetableMorph::Audio(WavetableMorph::Parameters{.tables = {tableOf(A)}, .freq = 1.0}), "at least 2");
    // The second table has the right four frames but two channels, so only the mono rule is
    // broken.
    EXPECT_DEATH(WavetableMorph::Audio(WavetableMorph::Parameters{
                     .tables = {tableOf(A), std::make_shared<BrellinBuffer>(4, 2)}, .freq = 1.0}),
                 "mono and of one length");
    // Here the table is mono but one frame short, so only the length rule is broken.
    EXPECT_DEATH(
        {
            auto p = corners(0.0, 0.0);
            p.tableD = tableOf({1, 2, 3});
            VectorOscillator::Audio osc(p);
        },
        "mono and of one length");
    // A swap is held to the length fixed at construction: two frames cannot replace four.
    EXPECT_DEATH(
        {
            GeneratorHarness h;
            VectorOscillator::Audio(corners(0.0, 0.0)).swapTableB(tableOf({1, 2}), h.engine());
        },
        "mono with 4 frames");
}

// The sweep runs from -0.2 to about 1.3, so x, y and the two-table position pass both ends of
// their range, and the phase offset goes below zero and past a full cycle. Whole and split pulls
// must agree bit for bit even there.
TEST(VectorAndMorphBlocksTest, WholeOrSplitPullsGiveTheSameBitsAndSwapsAllocateNothing) {
    auto sweep = [] {
        auto s = std::make_shared<TestSource>(1, [](int, std::int64_t n) { return -0.2 + 0.003 * (n % 500); });
        // Keeps the sample index counting across pulls; restarting it at each pull would change
        // the input whenever a block is split.
        s->running = true;
        return s;
    };
    expectSameBitsWholeOrSplit([sweep] {
        auto p = corners(sweep(), sweep(), sweep());
        p.freq = 441.0;
        p.interpolation = TableInterpolation::cubic;
        return std::make_shared<VectorOscillator::Audio>(p);
    });
    expectSameBitsWholeOrSplit([sweep] {
        return std::make_shared<WavetableMorph::Audio>(WavetableMorph::Parameters{
            .tables = {sineOf(1000), tableOf(std::vector<double>(1000, 0.5))}, .freq = 441.0, .position = sweep(),
            .phase = sweep(), .interpolation = TableInterpolation::cubic});
    });
    GeneratorHarness h;
    auto vector = std::make_shared<VectorOscillator::Audio>(corners(0.2, 0.7));
    auto vectorControl = std::make_shared<VectorOscillator::Control>(corners(0.2, 0.7));
    auto morph = std::make_shared<WavetableMorph::Control>(
        WavetableMorph::Parameters{.tables = {tableOf(A), tableOf(B)}, .freq = 30.0, .position = 0.5});
    // The replacement, the root list and the segments are built before the guard exists, so their
    // own allocations are not held against the pulls.
    auto replacement = tableOf(D);
    const std::vector<std::shared_ptr<Generator>> roots{vector, vectorControl, morph};
    const auto segments = GeneratorHarness::variedSegments();
    AllocationGuard guard;
    for (int round = 0; round < 3; ++round) {
        {
            // Swaps are issued from the control side and may allocate. The pause ends with this
            // scope, so the pull that takes up the new tables is still under guard.
            AllocationGuard::Pause mainThread;
            // Round 1 removes table B and round 2 puts it back, so the guarded pulls cover the
            // silent path as well as both changes.
            ASSERT_TRUE(vector->swapTableB(round == 1 ? nullptr : replacement, h.engine()));
            ASSERT_TRUE(vectorControl->swapTableD(replacement, h.engine()));
        }
        h.pullRoots(roots, segments);
    }
}

TEST(WavetableMorphEndToEndTest, ASweepThroughAnInterpolatedSetStaysBounded) {
    BrellinBuffer sine(2048, 1), square(2048, 1);
    sine.fillSine();
    fillBandLimited(square, BandLimitedWaveformKind::square, 110.0, rate);
    const WavetableSet set = WavetableSet::interpolating(sine, square, 64);
    // Position climbs from 0 to 63, the last index of the 64 tables, over 96000 samples, which is
    // two seconds at 48000 Hz. Should the render be longer, the position stays clamped at the last
    // table.
    auto sweep = std::make_shared<TestSource>(1, [](int, std::int64_t n) { return 63.0 * static_cast<double>(n) / 96000.0; });
    sweep->running = true;
    auto morph = std::make_shared<WavetableMorph::Audio>(WavetableMorph::Parameters{
        .tables = set, .freq = 220.0, .position = sweep, .interpolation = TableInterpolation::cubic});

    const std::vector<float> samples = renderGeneratorOffline(morph, 2.0, rate);
    ASSERT_GE(samples.size(), 96000u);
    // ASSERT stops at the first bad sample, so a broken render does not print thousands of
    // failures.
    for (const float v : samples) ASSERT_TRUE(std::isfinite(v) && std::abs(v) <= 1.001f) << v;
}

}  // namespace
}  // namespace fuzzmoor::test
