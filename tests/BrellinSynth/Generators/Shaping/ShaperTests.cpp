/*
 * Checks two shapers: CrossoverDistortion, which takes amp off the magnitude of its input with an
 * optional soft knee, and Disintegrator, which multiplies randomly chosen samples by a factor and
 * passes the rest. Both are mostly fed from a signal that is a pure function of the sample number,
 * so a test can work out any expected sample again. The conformance rows hand factories to a
 * shared catalogue, and the tests compare single transfer values and whole renders of 512-sample
 * blocks.
 */
#include "BrellinSynth/Generators/Shaping/CrossoverDistortion.h"
#include "BrellinSynth/Generators/Shaping/Disintegrator.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"
#include "tests/support/GeneratorChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Without state, so expected values can be computed in any order and as often as needed.
double x(std::int64_t n) { return 0.8 * std::sin(0.013 * static_cast<double>(n)) + 0.1 * std::sin(0.7 * static_cast<double>(n)); }
std::shared_ptr<TestSource> signal() {
    auto s = std::make_shared<TestSource>(1, [](int, std::int64_t n) { return x(n); });
    // Lets n count on from block to block; the tests that compare sample n of a two-block render
    // with x(n) depend on it.
    s->running = true;
    return s;
}

// Each argument may be a number or a generator, so one helper serves both fixed and moving amp.
std::shared_ptr<CrossoverDistortion::Audio> crossover(ValidGeneratorInput input, ValidGeneratorInput amp,
                                                      ValidGeneratorInput smooth) {
    return std::make_shared<CrossoverDistortion::Audio>(
        CrossoverDistortion::Parameters{.input = std::move(input), .amp = std::move(amp), .smooth = std::move(smooth)});
}
// The tests here pass a seed each time, which makes the random decisions repeatable.
std::shared_ptr<Disintegrator::Audio> disintegrator(ValidGeneratorInput input, ValidGeneratorInput probability,
                                                    ValidGeneratorInput multiplier, std::optional<std::uint64_t> seed) {
    return std::make_shared<Disintegrator::Audio>(Disintegrator::Parameters{.input = std::move(input),
                                                                            .probability = std::move(probability),
                                                                            .multiplier = std::move(multiplier),
                                                                            .seed = seed});
}

FUZZMOOR_CONFORMANCE_ROW(CrossoverDistortionAudio) {
    ConformanceRow row;
    row.name = "CrossoverDistortion.Audio";
    row.make = [](GeneratorHarness&) { return crossover(signal(), 0.2, 0.5); };
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(CrossoverDistortionControl) {
    ConformanceRow row;
    row.name = "CrossoverDistortion.Control";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<CrossoverDistortion::Control>(
            CrossoverDistortion::Parameters{.input = 0.7, .amp = 0.2, .smooth = 0.5});
    };
    row.rateClass = RateClass::blockRateControl;
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(DisintegratorAudio) {
    ConformanceRow row;
    row.name = "Disintegrator.Audio";
    row.make = [](GeneratorHarness&) { return disintegrator(signal(), 0.3, -0.5, 99); };
    return row;
}

// ---- Crossover -----------------------------------------------------------------

struct TransferCase {
    double x, amp, smooth, y;
};

TEST(CrossoverDistortionTest, TransferTable) {
    const double nan = std::nan("");
    // With k = amp * smooth, the values follow (|x| - amp)² / (2k) from amp to amp + k, and |x| -
    // amp - k / 2 beyond. For amp 0.2 and smooth 1, k is 0.2: 0.3 gives 0.01 / 0.4 = 0.025, and
    // 0.5 gives 0.5 - 0.2 - 0.1 = 0.2. A smooth above 1 counts as 1, a negative or NaN one as 0.
    // An amp that is zero, negative or NaN leaves x as it is.
    for (const TransferCase c : {TransferCase{0.5, 0.2, 0.0, 0.3}, {-0.5, 0.2, 0.0, -0.3}, {0.1, 0.2, 0.0, 0.0},
                                 {0.2, 0.2, 0.0, 0.0}, {0.3, 0.2, 1.0, 0.1 * 0.1 / 0.4}, {0.5, 0.2, 1.0, 0.2},
                                 {0.5, 0.2, 4.0, 0.2}, {0.5, 0.2, nan, 0.3}, {0.5, 0.2, -1.0, 0.3},
                                 {0.37, 0.0, 0.5, 0.37}, {-0.37, -1.0, 0.5, -0.37}, {0.37, nan, 0.5, 0.37}}) {
        SCOPED_TRACE(testing::Message() << c.x << " amp " << c.amp << " smooth " << c.smooth);
        EXPECT_NEAR(CrossoverDistortion::transfer(c.x, c.amp, c.smooth), c.y, 1e-15);
    }
}

TEST(CrossoverDistortionTest, AmpZeroPassesTheSignalUnchanged) {
    const std::vector<double> out = renderBlocks(crossover(signal(), 0.0, 0.7), 2);
    // Equality, not nearness: with amp 0 the samples must come through bit for bit, whatever
    // smooth is.
    for (std::size_t n = 0; n < out.size(); ++n) ASSERT_EQ(out[n], x(static_cast<std::int64_t>(n))) << n;
}

TEST(CrossoverDistortionTest, KneeMeetsTheLineWithEqualValueAndSlope) {
    const double a = 0.2, smooth = 0.5, k = a * smooth;
    const double h = 1e-7;
    // The knee ends at 0.2 + 0.1 = 0.3 on either side of zero. copysign makes "below" the point
    // nearer zero for both signs.
    for (double edge : {a + k, -(a + k)}) {
        const double below = CrossoverDistortion::transfer(edge - std::copysign(h, edge), a, smooth);
        const double at = CrossoverDistortion::transfer(edge, a, smooth);
        const double above = CrossoverDistortion::transfer(edge + std::copysign(h, edge), a, smooth);
        // Equal steps on both sides mean equal slopes. The curve's bend adds only h² / (2k) =
        // 5e-14 to the difference, well under the tolerance, while a real kink would show at the
        // order of h.
        EXPECT_NEAR(at - below, above - at, 1e-12) << "slope";
        EXPECT_NEAR(std::fabs(at), k / 2.0, 1e-15) << "value";
    }
    // Over a fine grid, no jump anywhere.
    double previous = CrossoverDistortion::transfer(-1.0, a, smooth);
    for (int i = 1; i <= 200000; ++i) {
        const double v = -1.0 + i * 1e-5;
        const double y = CrossoverDistortion::transfer(v, a, smooth);
        // The slope is at most 1, so the output may not move further than the input's step; the
        // factor leaves room for rounding.
        ASSERT_LE(std::fabs(y - previous), 1e-5 * (1.0 + 1e-9)) << "at " << v;
        previous = y;
    }
}

TEST(CrossoverDistortionTest, ControlRampsToTheShapedScalar) {
    auto c = std::make_shared<CrossoverDistortion::Control>(
        CrossoverDistortion::Parameters{.input = 0.5, .amp = 0.2, .smooth = 0.0, .mul = 2.0});
    const std::vector<double> out = renderBlocks(c, 2);
    // The scalar is (0.5 - 0.2) * 2 = 0.6. Sample 255 is the 256th of 512 in the ramp, hence half;
    // the ramp lands on 0.6 at sample 511 and the second block holds it.
    EXPECT_NEAR(out[255], 0.3, 1e-15) << "halfway from 0 to 0.6";
    EXPECT_EQ(out[511], 0.6);
    EXPECT_EQ(out[1023], 0.6);
}

// ---- Disintegrator -------------------------------------------------------------

TEST(DisintegratorTest, ProbabilityZeroOneAndTheMultiplier) {
    // At probability 0 the multiplier of 0 must not touch any sample; at probability 1 it applies
    // to all of them.
    const std::vector<double> identity = renderBlocks(disintegrator(signal(), 0.0, 0.0, 5), 2);
    const std::vector<double> silence = renderBlocks(disintegrator(signal(), 1.0, 0.0, 5), 2);
    const std::vector<double> inverted = renderBlocks(disintegrator(signal(), 1.0, -1.0, 5), 2);
    for (std::size_t n = 0; n < identity.size(); ++n) {
        const double v = x(static_cast<std::int64_t>(n));
        ASSERT_EQ(identity[n], v) << n;
        // For a negative v this product is -0.0, which compares equal to 0.0.
        ASSERT_EQ(silence[n], 0.0 * v) << n;
        ASSERT_EQ(inverted[n], -v) << n;
    }
}

TEST(DisintegratorTest, SeedsReplayTheirDecisionsAndZeroTakesTheFixedReplacement) {
    // A constant 1 with multiplier 0 turns the output into a record of the decisions: 0 where a
    // sample was hit, 1 where it was not.
    auto decisions = [](std::uint64_t seed) { return renderBlocks(disintegrator(1.0, 0.4, 0.0, seed), 10); };
    const std::vector<double> a = decisions(1234);
    EXPECT_EQ(a, decisions(1234));
    EXPECT_NE(a, decisions(1235));
    EXPECT_EQ(decisions(0), decisions(0xDEADBEEFCAFE1337ULL));
    // Roughly the probability drops, one step per sample.
    const auto dropped = std::count(a.begin(), a.end(), 0.0);
    // Ten blocks are 5120 samples, for which the standard deviation of the share is about 0.007,
    // so 0.03 leaves more than four of them.
    EXPECT_NEAR(static_cast<double>(dropped) / static_cast<double>(a.size()), 0.4, 0.03);
}

TEST(DisintegratorTest, StepsAlsoAtProbabilityZero) {
    // A probability of 0 for the first block, then 1: the second block's
    // decisions are those of a disintegrator that drew through the first.
    auto stepped = std::make_shared<TestSource>(1, [](int, std::int64_t n) { return n < 512 ? 0.0 : 0.5; });
    // Needed for n to reach 512 in the second block; the constant source beside it gives the same
    // value at any n.
    stepped->running = true;
    auto always = std::make_shared<TestSource>(1, [](int, std::int64_t) { return 0.5; });
    const std::vector<double> a = renderBlocks(disintegrator(1.0, stepped, 0.0, 77), 2);
    const std::vector<double> b = renderBlocks(disintegrator(1.0, always, 0.0, 77), 2);
    for (std::size_t n = 0; n < 512; ++n) ASSERT_EQ(a[n], 1.0);
    // At 0.5 the pattern depends on the position in the random sequence, so it matches only if the
    // first block used up one draw per sample.
    for (std::size_t n = 512; n < 1024; ++n) ASSERT_EQ(a[n], b[n]) << n;
}

TEST(ShaperBlocksTest, WholeOrSplitPullsGiveTheSameBitsAndAllocateNothing) {
    // A factory is passed, not a generator, because pulling moves the sources and the random
    // sequence on, and both renders must begin from the same state.
    expectSameBitsWholeOrSplit([] {
        auto amp = TestSource::line({0.0}, 0.0005);
        amp->running = true;
        return crossover(signal(), amp, 0.6);
    });
    expectSameBitsWholeOrSplit([] { return disintegrator(signal(), 0.3, -0.5, 42); });
    auto shortInput = signal();
    // The input hands over at most 200 samples per pull, so the path for short input is covered by
    // the allocation check too.
    shortInput->returnsAtMost = 200;
    expectPullsAllocateNothing({crossover(shortInput, 0.1, 0.5), disintegrator(shortInput, 0.5, 0.0, 1),
                                std::make_shared<CrossoverDistortion::Control>(
                                    CrossoverDistortion::Parameters{.input = 0.7, .amp = 0.2, .smooth = 0.5})});
}

}  // namespace
}  // namespace fuzzmoor::test
