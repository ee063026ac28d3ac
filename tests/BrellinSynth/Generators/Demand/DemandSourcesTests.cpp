/*
 * Checks demand sources, which hand out one value per request and an empty optional when they have
 * none. Table cases build a source through a factory, draw a batch with samples, then compare the
 * values and the exhausted flag; single tests go on to reset, ranges, refused arguments and
 * allocation. Sources carry state, so the order of calls matters: the flag is read after the draw,
 * and a reset may or may not bring back the same values. Exact checks on random sources rest on
 * fixed seeds, or on a fixed tick source where no seed is passed.
 */
#include "BrellinSynth/Generators/Demand/DemandSources.h"
#include "BrellinSynth/Random/SeedTicks.h"

#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
// A xorshift step turns a state of 0 into 0 again, so seed 0 cannot drive the random sources. The
// seed tests expect it to give the same values as this seed.
constexpr std::uint64_t zeroSeedReplacement = 0xDEADBEEFCAFE1337ULL;

using Source = std::shared_ptr<DemandGenerator>;

Source sequence(std::vector<double> values, std::int64_t repeats) {
    return std::make_shared<DemandSequence>(std::move(values), repeats);
}

/// The state whose xorshift step gives `target`: each of the three steps
/// undone in reverse order.
std::uint64_t statePreceding(std::uint64_t target) {
    auto undoLeft = [](std::uint64_t y, int s) {
        std::uint64_t x = y;
        // The step was y = x ^ (x << s), and xoring in y shifted by the multiples of s cancels the
        // unwanted terms. For s = 17 the shifts are 17, 34 and 51. The loop must stop below 64,
        // since shifting a 64-bit value by 64 is undefined.
        for (int shift = s; shift < 64; shift += s) x ^= y << shift;
        return x;
    };
    std::uint64_t x = undoLeft(target, 17);
    std::uint64_t y = x;
    // The right shift is undone in the same way. The terms come from the fixed x, because y
    // changes as the loop goes.
    for (int shift = 7; shift < 64; shift += 7) y ^= x >> shift;
    return undoLeft(y, 13);
}

// ---- Every source, by its values ---------------------------------------------

struct SourceCase {
    const char* name;
    std::function<Source()> make;
    std::int64_t asked;
    std::vector<double> expected;
    // Read after the batch is drawn, so it tells whether the source has found its end by then, not
    // whether it is about to.
    bool exhaustedAfter;
};

void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.name; }

class DemandSourceCaseTest : public testing::TestWithParam<SourceCase> {};

TEST_P(DemandSourceCaseTest, DeliversItsValuesThenEnds) {
    const SourceCase& c = GetParam();
    const Source source = c.make();
    EXPECT_EQ(source->samples(c.asked), c.expected);
    EXPECT_EQ(source->isExhausted(), c.exhaustedAfter);
}

// Endless sources that have values are asked for exactly the expected number, or they would go on.
// An empty endless sequence and a random source without values give nothing and still report that
// they are not exhausted. 3 * 0.1 is written out because it is a different double from 0.3, and
// the comparison has no tolerance. The stutter case asks for just its 2 * 3 values, so its end is
// not yet found.
INSTANTIATE_TEST_SUITE_P(
    Cases, DemandSourceCaseTest,
    testing::Values(
        SourceCase{"SequenceRepeatsZeroGivesNothing", [] { return sequence({1, 2}, 0); }, 3, {}, true},
        SourceCase{"SequenceEmptyEndlessIsNeverExhausted", [] { return sequence({}, -1); }, 3, {}, false},
        SourceCase{"SeriesCountsFromTheIndex", [] { return std::make_shared<DemandSeries>(10, 0.5, 3); }, 5, {10, 10.5, 11}, true},
        SourceCase{"SeriesEndless", [] { return std::make_shared<DemandSeries>(0, 0.1, -1); }, 4, {0, 0.1, 0.2, 3 * 0.1}, false},
        SourceCase{"GeometricEndless", [] { return std::make_shared<DemandGeometric>(1, 2, -1); }, 5, {1, 2, 4, 8, 16}, false},
        SourceCase{"GeometricCounted", [] { return std::make_shared<DemandGeometric>(3, -1, 2); }, 5, {3, -3}, true},
        SourceCase{"NonRepeatingOverOneValueReturnsIt",
                   [] { return std::make_shared<DemandNonRepeatingRandom>(std::vector<double>{7}, 3, 5); }, 5, {7, 7, 7}, true},
        SourceCase{"RandomWithoutValuesGivesNothing",
                   [] { return std::make_shared<DemandRandom>(std::vector<double>{}, -1, 5); }, 3, {}, false},
        SourceCase{"StutterRepeatsEachValue",
                   [] { return std::make_shared<DemandStutter>(sequence({1, 2}, 1), 3); }, 6, {1, 1, 1, 2, 2, 2}, false},
        SourceCase{"SwitchTakesTheFloorOfTheIndex",
                   [] {
                       // Indexes 1.7, 0.0 and 1.0 choose sources 1, 0 and 1, giving 10, 1 and 20.
                       // Each source keeps its own place, so the second use of source 1 goes on to
                       // 20. The fourth request finds no index left and ends the switch.
                       return std::make_shared<DemandSwitch>(std::vector<Source>{sequence({1, 2}, -1), sequence({10, 20}, -1)},
                                                             sequence({1.7, 0.0, 1.0}, 1));
                   },
                   5, {10, 1, 20}, true},
        SourceCase{"ConcatenateRunsOnWithoutAGap",
                   [] { return std::make_shared<DemandConcatenate>(std::vector<Source>{sequence({1, 2}, 1), sequence({3, 4}, 1)}); },
                   6, {1, 2, 3, 4}, true},
        SourceCase{"ConcatenateSkipsAnEmptySource",
                   [] {
                       // The middle source gives no value yet does not report itself exhausted, so
                       // the concatenation has to move on when a value is missing, not when
                       // isExhausted turns true.
                       return std::make_shared<DemandConcatenate>(
                           std::vector<Source>{sequence({1}, 1), sequence({}, -1), sequence({5}, 2)});
                   },
                   5, {1, 5, 5}, true}),
    [](const testing::TestParamInfo<SourceCase>& info) { return info.param.name; });

TEST(DemandStutterTest, ExhaustedOnlyFromTheCallThatFoundTheSourceEmpty) {
    DemandStutter stutter(sequence({1, 2}, 1), 3);
    stutter.samples(6);
    EXPECT_FALSE(stutter.isExhausted());
    // The seventh request is the first to find the sequence empty, since the six before it were 1
    // and 2 three times each.
    EXPECT_EQ(stutter.nextValue(), std::nullopt);
    EXPECT_TRUE(stutter.isExhausted());
    stutter.reset();
    EXPECT_EQ(stutter.samples(4), (std::vector<double>{1, 1, 1, 2}));
}

TEST(DemandSwitchTest, AnIndexOutsideTheSourcesLatchesUntilReset) {
    // -0.5 floors to -1, while truncation would make it 0 and let it pass; 2.0 is one past the
    // last of two sources. NaN, the infinities and 1e300 fit no 64-bit integer, and converting
    // such a double is undefined, so the range has to be checked on the double.
    for (double index : {-0.5, 2.0, nan, inf, -inf, 1e300}) {
        SCOPED_TRACE(index);
        DemandSwitch choice({sequence({1}, -1), sequence({2}, -1)}, sequence({index, 1.0}, -1));
        EXPECT_EQ(choice.nextValue(), std::nullopt);
        EXPECT_TRUE(choice.isExhausted());
        EXPECT_EQ(choice.nextValue(), std::nullopt);  // the 1.0 waiting behind is not taken
        choice.reset();
        EXPECT_FALSE(choice.isExhausted());
    }
    DemandSwitch ended({sequence({1}, 1)}, sequence({0.0}, -1));
    EXPECT_EQ(ended.samples(3), (std::vector<double>{1}));
    EXPECT_TRUE(ended.isExhausted());
}

TEST(DemandConcatenateTest, ResetRewindsEverySource) {
    auto first = sequence({1, 2}, 1);
    DemandConcatenate both({first, sequence({3}, 1)});
    both.samples(4);
    both.reset();
    EXPECT_EQ(both.samples(4), (std::vector<double>{1, 2, 3}));
    EXPECT_TRUE(first->isExhausted());
}

// ---- Random sources ------------------------------------------------------------

TEST(DemandBrownianTest, StaysInRangeAndMovesAtMostOneStep) {
    DemandBrownian walk(0.0, 1.0, 0.1, std::nullopt, -1, 42);
    double previous = 0.5;
    bool touchedAnEnd = false;
    for (double v : walk.samples(5000)) {
        ASSERT_GE(v, 0.0);
        ASSERT_LE(v, 1.0);
        ASSERT_LE(std::abs(v - previous), 0.1 + 1e-12);
        // Hitting a bound exactly shows that the walk reaches its ends; one that stayed near the
        // middle would pass the range checks without testing them.
        touchedAnEnd = touchedAnEnd || v == 0.0 || v == 1.0;
        previous = v;
    }
    EXPECT_TRUE(touchedAnEnd);
    DemandBrownian counted(0.0, 1.0, 0.1, 0.9, 3, 42);
    EXPECT_EQ(counted.samples(5).size(), 3u);
    EXPECT_TRUE(counted.isExhausted());
}

TEST(DemandNonRepeatingRandomTest, OverTwoValuesAlternatesStrictly) {
    DemandNonRepeatingRandom pick({1, 2}, -1, 9);
    const std::vector<double> values = pick.samples(200);
    for (std::size_t i = 1; i < values.size(); ++i) ASSERT_NE(values[i], values[i - 1]) << i;
    // The limit counts single values, not passes through the list: 5 gives five values here, where
    // a DemandSequence over three values would give 15.
    DemandNonRepeatingRandom five({1, 2, 3}, 5, 9);
    EXPECT_EQ(five.samples(9).size(), 5u);
}

TEST(DemandRandomTest, DrawsEveryValueAndCountsItsRepeats) {
    DemandRandom pick({1, 2, 3}, 300, 11);
    const std::vector<double> values = pick.samples(400);
    ASSERT_EQ(values.size(), 300u);
    // About 100 of each are expected in 300 draws, with a standard deviation near 8, so 60 is well
    // below chance variation. The fixed seed keeps the result the same on each run.
    for (double v : {1.0, 2.0, 3.0}) EXPECT_GT(std::count(values.begin(), values.end(), v), 60);
    EXPECT_TRUE(pick.isExhausted());
    pick.reset();
    EXPECT_FALSE(pick.isExhausted());
}

TEST(DemandWeightedRandomTest, ZeroWeightsAreNeverChosen) {
    DemandWeightedRandom pick({10, 20, 30}, {0, 1, 0}, -1, 3);
    for (double v : pick.samples(1000)) ASSERT_EQ(v, 20.0);
    // A draw of exactly 1: the largest states round up when converted.
    pick.engine().random().setState(statePreceding(~std::uint64_t{0}));
    // A draw at the very top of the range must not fall through to 30, the last value, whose
    // weight is 0.
    EXPECT_EQ(pick.nextValue(), 20.0);
    // Confirms the set-up: one xorshift step led to the all-ones state, and the choice took no
    // further step.
    EXPECT_EQ(pick.engine().random().state(), ~std::uint64_t{0});
}

TEST(DemandWeightedRandomTest, ChoosesInProportion) {
    DemandWeightedRandom pick({1, 2}, {1, 3}, -1, 8);
    const std::vector<double> values = pick.samples(4000);
    EXPECT_NEAR(static_cast<double>(std::count(values.begin(), values.end(), 2.0)) / 4000.0, 0.75, 0.03);
}

TEST(DemandWeightedRandomDeathTest, BadWeightsAreRefused) {
    EXPECT_DEATH(DemandWeightedRandom({1, 2}, {0, 0}, -1, 1), "more than 0");
    EXPECT_DEATH(DemandWeightedRandom({1, 2}, {-1, 2}, -1, 1), "not negative");
    // NaN does not compare below 0, so a plain sign test would let it through, and it would turn
    // the sum of the weights into NaN.
    EXPECT_DEATH(DemandWeightedRandom({1, 2}, {nan, 2}, -1, 1), "finite");
    EXPECT_DEATH(DemandWeightedRandom({1, 2}, {inf, 2}, -1, 1), "finite");
    EXPECT_DEATH(DemandWeightedRandom({1, 2}, {1}, -1, 1), "as many weights");
    EXPECT_DEATH(DemandWeightedRandom({}, {}, -1, 1), "at least one value");
}

// -0.0 compares equal to 0, so it is not refused as negative, and as a weight of zero it keeps 1
// from being chosen.
TEST(DemandWeightedRandomTest, NegativeZeroWeightPasses) {
    DemandWeightedRandom pick({1, 2}, {-0.0, 1}, 3, 1);
    EXPECT_EQ(pick.samples(5), (std::vector<double>{2, 2, 2}));
}

TEST(DemandStutterDeathTest, CountBelowOneIsRefused) {
    EXPECT_DEATH(DemandStutter(sequence({1}, 1), 0), "at least 1");
}

TEST(DemandShuffleTest, PlaysOnePermutationEveryCycleAndAfterReset) {
    const std::vector<double> values = {1, 2, 3, 4, 5, 6, 7, 8};
    DemandShuffle shuffle(values, 2, 77);
    const std::vector<double> first = shuffle.samples(20);
    ASSERT_EQ(first.size(), 16u);
    const std::vector<double> order(first.begin(), first.begin() + 8);
    EXPECT_TRUE(std::is_permutation(order.begin(), order.end(), values.begin()));
    // The unshuffled list would also count as a permutation, so this rules it out for seed 77.
    EXPECT_NE(order, values);
    EXPECT_TRUE(std::equal(order.begin(), order.end(), first.begin() + 8));
    EXPECT_TRUE(shuffle.isExhausted());
    shuffle.reset();
    EXPECT_EQ(shuffle.samples(8), order);
}

TEST(DemandShuffleTest, SwapsAsTheStepsDraw) {
    // Three values: i = 2 then i = 1, each swapping with state mod (i + 1).
    BrellinRandom random(5);
    std::vector<double> expected = {1, 2, 3};
    for (std::size_t i = 2; i >= 1; --i) {
        // Called to step the state; the returned number is not needed, because the swap index
        // comes from state() after the step.
        random.unit();
        std::swap(expected[i], expected[random.state() % (i + 1)]);
    }
    DemandShuffle shuffle({1, 2, 3}, 1, 5);
    EXPECT_EQ(shuffle.samples(3), expected);
}

// ---- Seeds ---------------------------------------------------------------------

struct SeededCase {
    const char* name;
    std::function<Source(std::optional<std::uint64_t>)> make;
};

void PrintTo(const SeededCase& c, std::ostream* os) { *os << c.name; }

class DemandSeedTest : public testing::TestWithParam<SeededCase> {};

std::uint64_t fixedTicks() noexcept { return 0x1234567ULL; }

TEST_P(DemandSeedTest, OneSeedOneSequenceAndZeroIsReplaced) {
    const SeededCase& c = GetParam();
    const std::vector<double> a = c.make(99)->samples(32);
    // Without this, two empty results would compare equal and the equality checks would pass for
    // nothing.
    ASSERT_EQ(a.size(), 32u);
    EXPECT_EQ(c.make(99)->samples(32), a);
    EXPECT_NE(c.make(100)->samples(32), a);
    EXPECT_EQ(c.make(0)->samples(32), c.make(zeroSeedReplacement)->samples(32));
    {
        ScopedSeedTickSource ticks(fixedTicks);
        EXPECT_EQ(c.make(std::nullopt)->samples(32), c.make(fixedTicks())->samples(32));
    }
}

// A reset here leaves the random stream where it is, so the next 32 values differ. DemandShuffle
// replays its order instead, so it is not in this table.
TEST_P(DemandSeedTest, ResetDoesNotRepeatTheRandomValues) {
    const SeededCase& c = GetParam();
    const Source source = c.make(4);
    const std::vector<double> first = source->samples(32);
    source->reset();
    EXPECT_NE(source->samples(32), first);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, DemandSeedTest,
    testing::Values(
        SeededCase{"Brownian", [](auto seed) { return std::make_shared<DemandBrownian>(0, 1, 0.1, std::nullopt, -1, seed); }},
        SeededCase{"UniformRandom", [](auto seed) { return std::make_shared<DemandUniformRandom>(-1, 1, -1, seed); }},
        SeededCase{"Random", [](auto seed) { return std::make_shared<DemandRandom>(std::vector<double>{1, 2, 3, 4}, -1, seed); }},
        SeededCase{"NonRepeatingRandom",
                   [](auto seed) { return std::make_shared<DemandNonRepeatingRandom>(std::vector<double>{1, 2, 3, 4}, -1, seed); }},
        SeededCase{"WeightedRandom", [](auto seed) {
                       return std::make_shared<DemandWeightedRandom>(std::vector<double>{1, 2, 3, 4},
                                                                     std::vector<double>{1, 1, 1, 1}, -1, seed);
                   }}),
    [](const testing::TestParamInfo<SeededCase>& info) { return info.param.name; });

TEST(DemandShuffleSeedTest, SeedZeroIsReplacedAndUnseededReadsTheTicks) {
    const std::vector<double> values = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(DemandShuffle(values, 1, 0).samples(10), DemandShuffle(values, 1, zeroSeedReplacement).samples(10));
    ScopedSeedTickSource ticks(fixedTicks);
    EXPECT_EQ(DemandShuffle(values, 1).samples(10), DemandShuffle(values, 1, fixedTicks()).samples(10));
}

TEST(DemandUniformRandomTest, StaysWithinItsBoundsAndCountsItsLength) {
    DemandUniformRandom uniform(2.0, 3.0, 1000, 6);
    const std::vector<double> values = uniform.samples(2000);
    ASSERT_EQ(values.size(), 1000u);
    for (double v : values) {
        ASSERT_GE(v, 2.0);
        ASSERT_LE(v, 3.0);
    }
    EXPECT_TRUE(uniform.isExhausted());
}

TEST(DemandSourcesAllocationTest, RequestsAndResetsAllocateNothing) {
    const std::vector<Source> sources = {
        sequence({1, 2}, -1),
        std::make_shared<DemandSeries>(0, 1, -1),
        std::make_shared<DemandGeometric>(1, 1.5, 40),
        std::make_shared<DemandBrownian>(0, 1, 0.1, std::nullopt, -1, 1),
        std::make_shared<DemandUniformRandom>(0, 1, -1, 1),
        std::make_shared<DemandRandom>(std::vector<double>{1, 2, 3}, -1, 1),
        std::make_shared<DemandNonRepeatingRandom>(std::vector<double>{1, 2, 3}, -1, 1),
        std::make_shared<DemandWeightedRandom>(std::vector<double>{1, 2, 3}, std::vector<double>{1, 2, 3}, -1, 1),
        std::make_shared<DemandShuffle>(std::vector<double>{1, 2, 3}, -1, 1),
        std::make_shared<DemandConcatenate>(std::vector<Source>{sequence({1}, 3), sequence({2}, 3)}),
        std::make_shared<DemandStutter>(sequence({1, 2}, 5), 2),
        std::make_shared<DemandSwitch>(std::vector<Source>{sequence({1}, -1), sequence({2}, -1)}, sequence({0, 1}, 8)),
    };
    double sum = 0.0;
    {
        AllocationGuard guard;
        for (const Source& source : sources) {
            // Twenty requests go past the end of some sources: the concatenation has 6 values and
            // the switch 16 indexes. value_or then supplies 0, and running past the end is covered
            // by the guard as well.
            for (int i = 0; i < 20; ++i) sum += source->nextValue().value_or(0.0);
            source->reset();
            sum += source->nextValue().value_or(0.0) + (source->isExhausted() ? 1.0 : 0.0);
        }
    }
    EXPECT_TRUE(sum == sum);
}

}  // namespace
}  // namespace fuzzmoor::test
