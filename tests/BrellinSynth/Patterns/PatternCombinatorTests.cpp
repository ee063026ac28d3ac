/*
 * Checks the pattern engines one class at a time: sequencing, combining, arithmetic and random
 * draws. The helper handle() builds an engine and wraps it in a Pattern, seq() and series() make
 * the sources, and take() drains a pattern into a vector for comparison. A copied Pattern shares
 * its engine with the original, so a test can drain one handle and then ask another whether the
 * source has ended. The random tests build their engines with fixed seeds, so their statistical
 * bounds meet the same draws on every run.
 */
#include "BrellinSynth/Patterns/ArithmeticPatternEngines.h"
#include "BrellinSynth/Patterns/CombinatorPatternEngines.h"
#include "BrellinSynth/Patterns/RandomPatternEngines.h"
#include "BrellinSynth/Patterns/ValuePatternEngines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// The element type is read off the optional that next() returns, so callers name just the engine
// and not the Pattern type as well.
template <class Engine, class... Args>
auto handle(Args&&... args) {
    auto engine = std::make_shared<Engine>(std::forward<Args>(args)...);
    using T = typename decltype(engine->next())::value_type;
    return Pattern<T>(std::move(engine));
}

// The defaults give one pass from the first value; repeats of -1 cycles without end.
template <class T>
Pattern<T> seq(std::vector<T> values, std::int64_t repeats = 1, std::int64_t offset = 0) {
    return handle<SequencePatternEngine<T>>(std::move(values), repeats, offset);
}

// A braced list cannot deduce T through a std::vector parameter. This overload lets seq({1, 2, 3})
// compile and forwards to the vector form.
template <class T>
Pattern<T> seq(std::initializer_list<T> values, std::int64_t repeats = 1, std::int64_t offset = 0) {
    return seq(std::vector<T>(values), repeats, offset);
}

// A length of -1 makes the series endless.
Pattern<double> series(double start, double step, std::int64_t length) {
    return handle<SeriesPatternEngine>(start, step, length);
}

/// Up to `count` values, stopping at the first absent one.
template <class T>
std::vector<T> take(Pattern<T> p, int count = 64) {
    std::vector<T> out;
    // The count bounds the loop, since an endless source has no absent value to stop it.
    for (int i = 0; i < count; ++i) {
        std::optional<T> v = p.next();
        if (!v) break;
        out.push_back(*v);
    }
    return out;
}

using Strings = std::vector<std::string>;

TEST(SequencePatternEngineTest, StartsAtTheOffsetThenCyclesFromTheFirstValue) {
    struct Case {
        std::vector<int> values;
        std::int64_t repeats;
        std::int64_t offset;
        std::vector<int> expected;
    };
    // The offset shortens the first pass and is reduced modulo the length. With four values, two
    // repeats and offset 2, the output is 3, 4 and then a full pass, 2 × 4 - 2 = 6 values. Offset
    // -1 in three values is index 2, and offset 7 is 7 mod 3 = 1, which leaves 2, 3.
    const std::vector<Case> cases = {
        {{1, 2, 3, 4}, 2, 2, {3, 4, 1, 2, 3, 4}},
        {{1, 2, 3}, 1, 0, {1, 2, 3}},
        {{1, 2, 3}, 0, 0, {}},
        {{1, 2, 3}, 1, -1, {3}},
        {{1, 2, 3}, 2, -1, {3, 1, 2, 3}},
        {{1, 2, 3}, 1, 7, {2, 3}},
    };
    for (const Case& c : cases) {
        Pattern<int> p = seq(c.values, c.repeats, c.offset);
        EXPECT_EQ(take(p), c.expected) << "offset " << c.offset << " repeats " << c.repeats;
        // The copy drained inside take() moved the shared engine, so p itself reads as ended here.
        EXPECT_TRUE(p.isExhausted());
        p.reset();
        EXPECT_EQ(take(p), c.expected) << "after reset, offset " << c.offset;
    }
    // An endless repeat of no values gives nothing, yet does not count as exhausted: an absent
    // value and exhaustion are separate answers.
    Pattern<int> empty = seq<int>({}, -1, 3);
    EXPECT_EQ(empty.next(), std::nullopt);
    EXPECT_FALSE(empty.isExhausted());
}

TEST(CombinatorPatternEngineTest, EndsLatchesAndPreconditions) {
    EXPECT_TRUE(handle<RoundRobinPatternEngine<int>>(std::vector<Pattern<int>>{}).isExhausted());
    // Dropping happens on the first next(), not on construction, so the engine is not yet
    // exhausted when built. The source ends after four of the five drops, and the remaining count
    // still goes to 0.
    auto drop5 = std::make_shared<DropPatternEngine<int>>(seq({1, 2, 3, 4}), 5);
    EXPECT_FALSE(drop5->isExhausted());
    EXPECT_EQ(drop5->next(), std::nullopt);
    EXPECT_EQ(drop5->dropsRemaining(), 0);
    EXPECT_TRUE(drop5->isExhausted());
    EXPECT_EQ(take(handle<LimitPatternEngine<int>>(seq({1, 2, 3}, -1), 4)), (std::vector<int>{1, 2, 3, 1}));

    // This handle is kept so that the position of the first source can be read after the tuples
    // have been drawn. The third round takes 3 from it before finding the second source ended, so
    // that value is lost.
    Pattern<int> three = seq({1, 2, 3});
    auto tuples = handle<TuplePatternEngine<int>>(std::vector{three, seq({10, 20})});
    EXPECT_EQ(take(tuples), (std::vector<std::vector<int>>{{1, 10}, {2, 20}}));
    EXPECT_TRUE(tuples.isExhausted());
    EXPECT_TRUE(three.isExhausted()) << "the third value was taken and dropped";

    // Repeats counts rounds of one value from each list, so a single round gives 1 and 10 and does
    // not reach 2.
    auto interleave = handle<InterleavePatternEngine<int>>(std::vector<std::vector<int>>{{1, 2}, {}, {10}}, 1);
    EXPECT_EQ(take(interleave), (std::vector<int>{1, 10})) << "the empty list is dropped";
    // With no value in any list, even endless repeats end at once.
    EXPECT_TRUE(handle<InterleavePatternEngine<int>>(std::vector<std::vector<int>>{{}, {}}, -1).isExhausted());
    // Interleave and Repeat accept -1 as endless, so -2 is the first count they refuse. Limit and
    // Drop have no endless form and refuse -1 already. EXPECT_DEATH runs each statement in a child
    // process and matches the message it dies with.
    EXPECT_DEATH(InterleavePatternEngine<int>({{1}}, -2), "Interleave: repeats must be -1");
    EXPECT_DEATH(RepeatPatternEngine<int>(seq({1}), -2), "Repeat: count must be -1");
    EXPECT_DEATH(LimitPatternEngine<int>(seq({1}), -1), "Limit: count must be 0 or more");
    EXPECT_DEATH(DropPatternEngine<int>(seq({1}), -1), "Drop: count must be 0 or more");

    // The empty middle pattern is passed over rather than ending the whole. The reset must rewind
    // the inner patterns too, or the second read would come back empty.
    auto concatenated = handle<ConcatenatePatternEngine<int>>(std::vector{seq({1}), seq<int>({}), seq({2, 3})});
    EXPECT_EQ(take(concatenated), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(concatenated.isExhausted());
    concatenated.reset();
    EXPECT_EQ(take(concatenated), (std::vector<int>{1, 2, 3}));

    // Counts the closure's calls: 1 and 2 give values and the third gives none. The later next()
    // leaves the count at 3, which shows that the engine latches its end and does not ask the
    // closure again.
    int calls = 0;
    auto closure = handle<ClosurePatternEngine<int>>(std::function<std::optional<int>()>(
        [&calls]() -> std::optional<int> { return ++calls <= 2 ? std::optional(calls) : std::nullopt; }));
    EXPECT_EQ(take(closure), (std::vector<int>{1, 2}));
    EXPECT_TRUE(closure.isExhausted());
    EXPECT_EQ(closure.next(), std::nullopt);
    EXPECT_EQ(calls, 3);
}

// Indices 0 and 1 give 1 and 10, and index 2 has no pattern behind it, so the switch ends there.
// Reset rewinds the sources as well as the indices; otherwise the second read would give 2 and 20.
TEST(CombinatorPatternEngineTest, SwitchLatchesOnAnIndexOutOfRangeUntilReset) {
    auto sw = handle<SwitchPatternEngine<int>>(std::vector{seq({1, 2}, -1), seq({10, 20}, -1)},
                                               seq<std::int64_t>({0, 1, 2, 1}));
    EXPECT_EQ(take(sw), (std::vector<int>{1, 10}));
    EXPECT_TRUE(sw.isExhausted());
    EXPECT_EQ(sw.next(), std::nullopt) << "the index 1 after the bad one is not taken";
    sw.reset();
    EXPECT_EQ(take(sw), (std::vector<int>{1, 10}));
}

// Three holders read one counter: mapped takes 0, limited takes 1, shared takes 2, and mapped then
// takes 3 and gives 30.
TEST(CombinatorPatternEngineTest, ASharedSourceAdvancesOncePerCallFromEitherHolder) {
    Pattern<double> shared = series(0, 1, -1);
    auto mapped = handle<MapPatternEngine<double, double>>(shared, std::function<double(const double&)>(
                                                                       [](const double& v) { return v * 10; }));
    auto limited = handle<LimitPatternEngine<double>>(shared, 100);
    EXPECT_EQ(mapped.next(), 0.0);
    EXPECT_EQ(limited.next(), 1.0);
    EXPECT_EQ(shared.next(), 2.0);
    EXPECT_EQ(mapped.next(), 30.0);
}

// On an endless source a filter that accepts nothing could search for ever. It gives up with an
// absent value instead, without being exhausted, so a caller may ask again.
TEST(CombinatorPatternEngineTest, FilterAndStutterGiveUpAfterABoundedNumberOfDraws) {
    auto never = handle<FilterPatternEngine<double>>(series(0, 1, -1),
                                                     std::function<bool(const double&)>([](const double&) { return false; }));
    EXPECT_EQ(never.next(), std::nullopt);
    EXPECT_FALSE(never.isExhausted());
    EXPECT_EQ(never.next(), std::nullopt);

    // The first match is the 1000th draw and the next comes 1000 draws later, so one call must be
    // allowed at least 1000 draws.
    auto rare = handle<FilterPatternEngine<double>>(
        series(1, 1, -1), std::function<bool(const double&)>([](const double& v) { return std::fmod(v, 1000) == 0; }));
    EXPECT_EQ(rare.next(), 1000.0);
    EXPECT_EQ(rare.next(), 2000.0);

    // A count of 0 emits its value no times, so endless zeros would also keep next() searching.
    auto zeros = handle<StutterPatternEngine<double>>(series(0, 1, -1), seq<std::int64_t>({0}, -1));
    EXPECT_EQ(zeros.next(), std::nullopt);
    EXPECT_FALSE(zeros.isExhausted());

    // The sixth value, 6, is rejected and the source then ends, so here the absent value does mean
    // exhaustion.
    auto reject = handle<FilterPatternEngine<double>>(
        series(1, 1, 6), std::function<bool(const double&)>([](const double& v) { return std::fmod(v, 2) != 0; }));
    EXPECT_EQ(take(reject), (std::vector<double>{1, 3, 5}));
    EXPECT_TRUE(reject.isExhausted());
}

TEST(ArithmeticPatternEngineTest, RunningTotalsDifferencesAndSmoothing) {
    // The total starts at 10 and is emitted after each addition: 10 + 1, + 2, + 3. Reset restores
    // the 10 as well as the source, so 11 comes first again.
    auto accumulate = handle<AccumulatePatternEngine>(series(1, 1, 3), 10.0);
    EXPECT_EQ(take(accumulate), (std::vector<double>{11, 13, 16}));
    EXPECT_TRUE(accumulate.isExhausted());
    EXPECT_EQ(accumulate.next(), std::nullopt);
    accumulate.reset();
    EXPECT_EQ(accumulate.next(), 11.0);
    EXPECT_EQ(take(handle<AccumulatePatternEngine>(series(1, 0, 3), 0.0)), (std::vector<double>{1, 2, 3}));

    // NaN plus anything is NaN, so one bad value spoils every later total until reset puts back
    // the initial 0.
    auto poisoned = handle<AccumulatePatternEngine>(seq<double>({1, NAN, 1}, 1), 0.0);
    EXPECT_EQ(poisoned.next(), 1.0);
    EXPECT_TRUE(std::isnan(*poisoned.next()));
    EXPECT_TRUE(std::isnan(*poisoned.next()));
    poisoned.reset();
    EXPECT_EQ(poisoned.next(), 1.0);

    // The first difference is taken against 0, so the output is as long as the input: 1 - 0, 4 -
    // 1, 9 - 4.
    EXPECT_EQ(take(handle<DifferencePatternEngine>(seq<double>({1, 4, 9}))), (std::vector<double>{1, 3, 5}));
    // The first value passes unchanged, then each output is half the previous output plus half the
    // input: 0.5 × 0 + 0.5 × 1 = 0.5, then 0.25 + 0.5 = 0.75. These are exact in binary, so
    // equality is a fair test.
    EXPECT_EQ(take(handle<SmoothPatternEngine>(seq<double>({0, 1, 1}), 0.5, 0.5)), (std::vector<double>{0, 0.5, 0.75}));
}

// A Beta(2, 5) distribution has mean 2 / (2 + 5). A Cauchy distribution has no mean or variance to
// converge on, so its median is compared with the location instead.
TEST(RandomPatternEngineTest, DistributionsHaveTheirMoments) {
    constexpr int draws = 100000;
    GaussianPatternEngine gaussian(3.0, 2.0, -1, 42);
    BetaPatternEngine beta(2.0, 5.0, -1, 42);
    CauchyPatternEngine cauchy(7.0, 1.0, -1, 42);
    double sum = 0.0;
    double squares = 0.0;
    double betaSum = 0.0;
    std::vector<double> cauchyValues;
    for (int i = 0; i < draws; ++i) {
        const double g = *gaussian.next();
        sum += g;
        squares += g * g;
        betaSum += *beta.next();
        cauchyValues.push_back(*cauchy.next());
    }
    const double mean = sum / draws;
    EXPECT_NEAR(mean, 3.0, 0.05);
    // The deviation comes from the mean of the squares less the square of the mean.
    EXPECT_NEAR(std::sqrt(squares / draws - mean * mean), 2.0, 0.05);
    EXPECT_NEAR(betaSum / draws, 2.0 / 7.0, 0.01);
    // Puts the median in its sorted place without sorting the rest; the elements around it stay in
    // no particular order.
    std::nth_element(cauchyValues.begin(), cauchyValues.begin() + draws / 2, cauchyValues.end());
    EXPECT_NEAR(cauchyValues[draws / 2], 7.0, 0.02);
}

TEST(RandomPatternEngineTest, SeedsRepeatZeroIsReplacedAndResetsDrawOn) {
    // Takes a factory rather than an engine because each step needs a fresh one with its own seed.
    // A failed ASSERT returns from this lambda alone, so the remaining engines are still checked.
    const auto check = [](const char* name, auto make) {
        auto a = make(std::uint64_t{99});
        auto b = make(std::uint64_t{99});
        std::vector<double> first;
        for (int i = 0; i < 1000; ++i) {
            first.push_back(*a->next());
            ASSERT_EQ(first.back(), *b->next()) << name << " value " << i;
        }
        auto zero = make(std::uint64_t{0});
        auto replacement = make(BrellinRandom::zeroSeedReplacement);
        for (int i = 0; i < 100; ++i) ASSERT_EQ(*zero->next(), *replacement->next()) << name;
        // Reset leaves the random generator where it was, so the next 1000 values differ from the
        // first 1000.
        a->reset();
        std::vector<double> again;
        for (int i = 0; i < 1000; ++i) again.push_back(*a->next());
        EXPECT_NE(again, first) << name;
    };
    // Each factory passes a length of -1, so the unchecked dereferences of next() above have a
    // value to read.
    check("Gaussian", [](std::uint64_t s) { return std::make_shared<GaussianPatternEngine>(0, 1, -1, s); });
    check("Cauchy", [](std::uint64_t s) { return std::make_shared<CauchyPatternEngine>(0, 1, -1, s); });
    check("Beta", [](std::uint64_t s) { return std::make_shared<BetaPatternEngine>(2, 3, -1, s); });
    check("Uniform", [](std::uint64_t s) { return std::make_shared<UniformRandomPatternEngine>(0, 1, -1, s); });
    check("Brownian", [](std::uint64_t s) { return std::make_shared<BrownianPatternEngine>(0, 1, 0.1, 0.5, -1, s); });
    check("NonRepeating", [](std::uint64_t s) {
        return std::make_shared<NonRepeatingRandomPatternEngine<double>>(std::vector<double>{1, 2, 3, 4}, -1, s);
    });
    check("Weighted", [](std::uint64_t s) {
        return std::make_shared<WeightedRandomPatternEngine<double>>(std::vector<double>{1, 2, 3},
                                                                     std::vector<double>{1, 2, 3}, -1, s);
    });
}

}  // namespace
}  // namespace fuzzmoor::test
