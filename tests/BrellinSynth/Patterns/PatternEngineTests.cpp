/*
 * Checks the exact arithmetic of the random pattern engines. Where a result depends on a draw, the
 * test seeds its own BrellinRandom alike and repeats the formula, or compares the generator's
 * state before and after.
 */
#include "BrellinSynth/Patterns/RandomPatternEngines.h"
#include "BrellinSynth/Patterns/ValuePatternEngines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

TEST(CumulativeWeightsTest, RunningSumsOverTheTotalEndingOnExactlyOne) {
    const std::vector<double> cumulative = cumulativeWeights({0.1, 0.2, 0.3});
    ASSERT_EQ(cumulative.size(), 3u);
    // Written as the same additions in the same order, so both sides round alike and can be
    // compared exactly.
    EXPECT_EQ(cumulative[0], 0.1 / (0.1 + 0.2 + 0.3));
    EXPECT_EQ(cumulative[1], (0.1 + 0.2) / (0.1 + 0.2 + 0.3));
    EXPECT_EQ(cumulative[2], 1.0);  // the running sum alone rounds below 1
    // A zero weight adds no width: its entry equals the one before it, or 0 at the front.
    EXPECT_EQ(cumulativeWeights({0, 2, 0}), (std::vector<double>{0, 1, 1}));
}

TEST(BrownianPatternEngineTest, StepsByTwiceTheStepTimesADrawMinusTheStep) {
    BrownianPatternEngine walk(-10.0, 10.0, 0.25, 1.0, -1, 123);
    BrellinRandom random(123);
    double current = 1.0;
    for (int i = 0; i < 50; ++i) {
        // Each step costs one draw u and moves by 0.5u - 0.25, so u = 0.5 stands still. This
        // replay does not clamp, so it matches only while the walk stays within -10 and 10.
        current = (0.25 + 0.25) * random.unit() - 0.25 + current;
        ASSERT_EQ(walk.next(), current) << i;
    }
    // A reset goes back to the initial state but the draws run on.
    walk.reset();
    EXPECT_EQ(walk.next(), (0.25 + 0.25) * random.unit() - 0.25 + 1.0);
    // Clamped at both ends.
    BrownianPatternEngine pinned(0.0, 0.0, 1.0, 0.0, 4, 5);
    // Equal bounds force every step back to 0, and the length of 4 makes the fifth value absent.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pinned.next(), 0.0);
    EXPECT_EQ(pinned.next(), std::nullopt);
}

TEST(ShufflePatternEngineTest, ShufflesAnyElementTypeOnceWhenBuilt) {
    const std::vector<std::string> names = {"a", "b", "c", "d", "e"};
    ShufflePatternEngine<std::string> shuffle(names, -1, 31);
    EXPECT_TRUE(std::is_permutation(shuffle.shuffled().begin(), shuffle.shuffled().end(), names.begin()));
    // Later cycles repeat the same order; nothing is shuffled again between them.
    for (int cycle = 0; cycle < 3; ++cycle)
        for (const std::string& name : shuffle.shuffled()) ASSERT_EQ(shuffle.next(), name);
    EXPECT_FALSE(shuffle.isExhausted());
    ShufflePatternEngine<std::string> one({"x"}, 1, 31);
    EXPECT_EQ(one.next(), "x");
    EXPECT_EQ(one.next(), std::nullopt);
}

// With a single value there is no other to move to, so it repeats, and the unchanged state shows
// that no random number was spent.
TEST(NonRepeatingRandomPatternEngineTest, OneValueNeedsNoDraw) {
    NonRepeatingRandomPatternEngine<int> one({4}, -1, 77);
    const std::uint64_t before = one.random().state();
    EXPECT_EQ(one.next(), 4);
    EXPECT_EQ(one.next(), 4);
    EXPECT_EQ(one.random().state(), before);
}

}  // namespace
}  // namespace fuzzmoor::test
