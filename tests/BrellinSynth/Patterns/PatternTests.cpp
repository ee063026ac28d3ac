/*
 * Checks patterns through the Pattern factories and handles that callers use. A table of worked
 * examples covers the deterministic factories, and separate tests cover Euclidean rhythms,
 * mapping, random ranges and use as a ValueComputable. The last test puts a hand-written engine
 * behind the same handles. Reading a pattern moves its engine, so each table row holds a function
 * that builds a new pattern instead of a finished one.
 */
#include "BrellinSynth/Patterns/Pattern.h"
#include "BrellinSynth/Patterns/UnitConversions.h"
#include "BrellinSynth/Random/SeedTicks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

using P = Pattern<double>;
using Values = std::vector<double>;

// Stops at the first absent value, so a result shorter than count means that the pattern gave
// nothing more at that point.
template <class T>
std::vector<T> take(Pattern<T> p, int count) {
    std::vector<T> out;
    for (int i = 0; i < count; ++i) {
        std::optional<T> v = p.next();
        if (!v) break;
        out.push_back(*v);
    }
    return out;
}

// The flag exhaustedAfter also decides how far a row is read: past its expected values if it
// should end, and exactly up to them if it is endless.
struct Example {
    const char* name;
    std::function<P()> make;
    Values expected;
    bool exhaustedAfter;
};

TEST(PatternTest, WorkedExamples) {
    // Stutter takes its repeat counts from a pattern of integers, so this builds a single pass of
    // them.
    const auto counts = [](std::vector<std::int64_t> c) { return Pattern<std::int64_t>::sequence(std::move(c), 1, 0); };
    // Some rows fix less obvious rules. Stutter counts 2, 0, 3 skip the second value. Round robin
    // carries on with the longer source once the shorter ends. Repeating an empty pattern without
    // end finishes instead of spinning. The smooth factor weighs the previous output, so 1 holds
    // the first value and 0 copies the input. Wrap excludes its upper bound, turning 10 into 0,
    // while clip keeps it. Rounding 1.26 to steps of 0.5 takes 2.52 to 3 and gives 1.5. The double
    // just below 0.5 must round to 0, which adding a half and flooring would get wrong.
    const std::vector<Example> examples = {
        {"sequence offset 2 repeats 2", [] { return P::sequence({1, 2, 3, 4}, 2, 2); }, {3, 4, 1, 2, 3, 4}, true},
        {"sequence repeats 1", [] { return P::sequence({1, 2, 3}, 1, 0); }, {1, 2, 3}, true},
        {"sequence repeats 0", [] { return P::sequence({1, 2, 3}, 0, 0); }, {}, true},
        {"sequence offset -1", [] { return P::sequence({1, 2, 3}, 1, -1); }, {3}, true},
        {"series", [] { return P::series(10, 0.5, 3); }, {10, 10.5, 11}, true},
        {"geometric", [] { return P::geometric(1, 2, -1); }, {1, 2, 4, 8, 16, 32, 64, 128}, false},
        {"stutter", [&] { return P::stutter(P::sequence({1, 2, 3}, 1, 0), counts({2, 0, 3})); }, {1, 1, 3, 3, 3}, true},
        {"round robin",
         [] { return P::roundRobin({P::sequence({1, 2}, 1, 0), P::sequence({10, 20, 30}, 1, 0)}); },
         {1, 10, 2, 20, 30},
         true},
        {"repeat 2", [] { return P::repeating(P::sequence({1, 2}, 1, 0), 2); }, {1, 2, 1, 2}, true},
        {"repeat of nothing", [] { return P::repeating(P::sequence({}, -1, 0), -1); }, {}, true},
        {"drop 2", [] { return P::drop(P::sequence({1, 2, 3, 4}, 1, 0), 2); }, {3, 4}, true},
        {"drop 5", [] { return P::drop(P::sequence({1, 2, 3, 4}, 1, 0), 5); }, {}, true},
        {"limit 0", [] { return P::limit(P::series(0, 1, -1), 0); }, {}, true},
        {"difference", [] { return P::difference(P::sequence({1, 4, 9}, 1, 0)); }, {1, 3, 5}, true},
        {"accumulate", [] { return P::accumulate(P::sequence({1, 2, 3}, 1, 0), 10); }, {11, 13, 16}, true},
        {"accumulate ones", [] { return P::accumulate(P::sequence({1}, 3, 0), 0); }, {1, 2, 3}, true},
        {"smooth 0.5", [] { return P::smooth(P::sequence({0, 1, 1}, 1, 0), 0.5); }, {0, 0.5, 0.75}, true},
        {"smooth 2 clamps to 1", [] { return P::smooth(P::sequence({3, 1, 1}, 1, 0), 2); }, {3, 3, 3}, true},
        {"smooth -1 clamps to 0", [] { return P::smooth(P::sequence({3, 1, 2}, 1, 0), -1); }, {3, 1, 2}, true},
        {"reject even", [] { return P::reject(P::series(1, 1, 6), [](const double& v) { return std::fmod(v, 2) == 0; }); },
         {1, 3, 5}, true},
        {"interleave", [] { return P::interleave({{1, 2, 3}, {10, 20}}, 3); }, {1, 10, 2, 20, 3, 10}, true},
        {"wrap", [] { return P::wrap(P::sequence({-1, 0, 5, 9.5, 10, 12}, 1, 0), 0, 10); }, {9, 0, 5, 9.5, 0, 2}, true},
        {"clip", [] { return P::clip(P::sequence({-1, 0, 5, 10, 12}, 1, 0), 0, 10); }, {0, 0, 5, 10, 10}, true},
        {"round", [] { return P::round(P::sequence({0.5, -0.5, 1.24, 1.26, -7.5}, 1, 0), 0.5); },
         {0.5, -0.5, 1.0, 1.5, -7.5}, true},
        {"round halves away", [] { return P::round(P::sequence({0.5, -0.5, 2.5, 0.49999999999999994}, 1, 0), 1); },
         {1, -1, 3, 0}, true},
    };
    for (const Example& e : examples) {
        P p = e.make();
        // The two extra reads on a finite pattern would expose surplus values. An endless one gets
        // none, as it would simply go on and fail the comparison.
        EXPECT_EQ(take(p, static_cast<int>(e.expected.size()) + (e.exhaustedAfter ? 2 : 0)), e.expected) << e.name;
        EXPECT_EQ(p.isExhausted(), e.exhaustedAfter) << e.name;
    }
    // The running total is kept once the source has ended.
    P accumulate = P::accumulate(P::sequence({1, 2, 3}, 1, 0), 10);
    // Reads exactly the three values, so the next() below is the first call past the end.
    take(accumulate, 3);
    EXPECT_EQ(accumulate.next(), std::nullopt);
    // Two factory calls with equal arguments still build separate engines, so they share no
    // position.
    EXPECT_EQ(P::accumulate(P::sequence({1, 2, 3}, 1, 0), 10).engine() != accumulate.engine(), true);
    // Tuples of a length-3 and a length-2 pattern: two, then none.
    auto tuples = P::tuple({P::series(1, 1, 3), P::series(10, 10, 2)});
    EXPECT_EQ(take(tuples, 5), (std::vector<Values>{{1, 10}, {2, 20}}));
    EXPECT_TRUE(tuples.isExhausted());

    // Wrap needs a range of some width and refuses equal bounds. Clip refuses only reversed ones.
    EXPECT_DEATH(P::wrap(P::series(0, 1, 1), 1, 1), "Pattern.wrap: low must be below high");
    EXPECT_DEATH(P::clip(P::series(0, 1, 1), 2, 1), "Pattern.clip: low must not be above high");
    EXPECT_DEATH(P::round(P::series(0, 1, 1), 0), "Pattern.round: step must be above 0");
}

TEST(PatternTest, EuclideanRhythms) {
    // Draws one cycle as text, x for a pulse. The rhythm loops, so the number of steps has to
    // bound the read, and the max keeps that bound from going negative.
    const auto beats = [](std::int64_t pulses, std::int64_t steps, std::int64_t rotation) {
        std::string s;
        for (bool b : take(euclideanRhythm(pulses, steps, rotation), static_cast<int>(std::max<std::int64_t>(steps, 0))))
            s += b ? 'x' : '.';
        return s;
    };
    // A rotation of 1 starts the cycle one step later and moves the first step to the end.
    // Rotations wrap modulo the steps, so -1 equals 7 in 8. More pulses than steps simply fills
    // every step.
    EXPECT_EQ(beats(3, 8, 0), "x..x..x.");
    EXPECT_EQ(beats(3, 8, 1), "..x..x.x");
    EXPECT_EQ(beats(3, 8, -1), beats(3, 8, 7));
    EXPECT_EQ(beats(5, 8, 0), "x.x.xx.x");
    EXPECT_EQ(beats(0, 4, 0), "....");
    EXPECT_EQ(beats(9, 4, 0), "xxxx");
    // With no steps there is no cycle to loop over, so even the first value is absent.
    Pattern<bool> none = euclideanRhythm(3, 0, 0);
    EXPECT_EQ(none.next(), std::nullopt);
    Pattern<bool> looped = euclideanRhythm(1, 2, 0);
    EXPECT_EQ(take(looped, 6), (std::vector<bool>{true, false, true, false, true, false}));
}

TEST(PatternTest, MapsThroughAnOverloadedFunction) {
    // midiToHz has several overloads and is passed by bare name, so map itself must settle on the
    // one for its element type.
    EXPECT_EQ(take(P::map(P::sequence({60, 69}, 1, 0), midiToHz), 3), (Values{midiToHz(60.0), 440.0}));
    auto labels = Pattern<std::string>::map(P::sequence({1, 2}, 1, 0), [](const double& v) { return std::to_string(int(v)); });
    EXPECT_EQ(take(labels, 3), (std::vector<std::string>{"1", "2"}));
}

TEST(PatternTest, RandomFactoriesKeepTheirRanges) {
    // With no start given, the walk begins in the middle of its range, hence the 0.5 that the
    // first step is measured from.
    P walk = P::brownian(0, 1, 0.1, std::nullopt, -1, 5);
    double previous = 0.5;
    for (int i = 0; i < 10000; ++i) {
        const double v = *walk.next();
        ASSERT_GE(v, 0.0);
        ASSERT_LE(v, 1.0);
        // The small allowance covers rounding in the addition and subtraction.
        ASSERT_LE(std::abs(v - previous), 0.1 + 1e-15) << i;
        previous = v;
    }
    // The range 0 to 10 must start at 5, which tells a true midpoint apart from a fixed 0.5.
    P fromMiddle = P::brownian(0, 10, 0.25, std::nullopt, -1, 9);
    EXPECT_LE(std::abs(*fromMiddle.next() - 5.0), 0.25);

    // With two values and no immediate repeat, the output can only alternate.
    P alternating = P::nonRepeatingRandom({1, 2}, -1, 3);
    double last = *alternating.next();
    for (int i = 0; i < 50; ++i) {
        const double v = *alternating.next();
        ASSERT_NE(v, last);
        last = v;
    }
    // A weight of 0 must keep the first value from being drawn at all.
    P second = P::weightedRandom({1, 2}, {0, 1}, -1, 11);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(second.next(), 2.0);

    // No seed: the seed tick source's reading.
    ScopedSeedTickSource ticks([]() noexcept -> std::uint64_t { return 1234; });
    // With the tick source held at 1234, leaving out the seed must give the same draws as passing
    // 1234.
    EXPECT_EQ(take(P::gaussian(0, 1, 5, std::nullopt), 5), take(P::gaussian(0, 1, 5, 1234), 5));
    EXPECT_EQ(take(P::uniformRandom(0, 1, 5, std::nullopt), 5), take(P::uniformRandom(0, 1, 5, 1234), 5));
}

TEST(PatternTest, PatternsOfComputableValuesAreValueSources) {
    P endless = P::sequence({1, 2}, -1, 0);
    ValueComputable& source = endless;
    // For plain numbers the index and time are ignored and each call takes the next value. Index
    // 99 gives 2 only because it is the second call.
    EXPECT_EQ(source.compute(0, 0.0), 1.0);
    EXPECT_EQ(source.compute(99, 3.5), 2.0);
    EXPECT_EQ(source.compute(-4, -1.0), 1.0);
    EXPECT_EQ(source.intCompute(7, 2.0), 2);

    P once = P::sequence({1.9, -2.9}, 1, 0);
    // The conversion drops the fraction towards zero, so -2.9 becomes -2 and not -3.
    EXPECT_EQ(once.intCompute(0, 0), 1);
    EXPECT_EQ(once.intCompute(0, 0), -2);
    EXPECT_EQ(once.compute(0, 0), 0.0) << "an ended pattern gives 0";
    P twice = P::sequence({1, 2}, 1, 0);
    twice.compute(0, 0);
    twice.compute(0, 0);
    EXPECT_EQ(twice.compute(0, 0), 0.0);

    // The outer pattern hands out the same inner handle each time, and the inner engine keeps its
    // position, so the answers move from 10 to 11.
    auto nested = Pattern<P>::sequence({P::series(10, 1, -1)}, -1, 0);
    EXPECT_EQ(nested.compute(0, 0), 10.0);
    EXPECT_EQ(nested.compute(0, 0), 11.0) << "the inner pattern is asked again";

    auto closures = Pattern<std::shared_ptr<ValueComputable>>::sequence(
        {std::make_shared<ValueComputableClosure>([](std::int64_t i, double t) { return double(i) * t; })}, -1, 0);
    // An element that is itself a value source receives the index and time passed in: 3 × 0.5.
    EXPECT_EQ(closures.compute(3, 0.5), 1.5);

    auto ints = Pattern<std::int64_t>::sequence({4}, -1, 0);
    EXPECT_EQ(ints.compute(0, 0), 4.0);
    // The base class depends on the element type, so a pattern of strings cannot be passed where a
    // value source is expected.
    static_assert(!std::is_base_of_v<ValueComputable, Pattern<std::string>>);
    static_assert(std::is_base_of_v<ValueComputable, Pattern<int>>);
}

/// An engine written the plain way, with next() only, as user code may.
class CountdownEngine final : public PatternEngine<std::int64_t> {
public:
    std::optional<std::int64_t> next() override {
        if (_left == 0) return std::nullopt;
        // Gives the value before the decrement, so the output is 3, 2, 1, and 0 serves only as the
        // mark of the end.
        return _left--;
    }
    void reset() override { _left = 3; }
    bool isExhausted() const override { return _left == 0; }

private:
    std::int64_t _left = 3;
};

TEST(PatternTest, AnEngineWithOnlyNextIsReadThroughHandlesAndCombinators) {
    Pattern<std::int64_t> plain(std::make_shared<CountdownEngine>());
    EXPECT_EQ(take(plain, 5), (std::vector<std::int64_t>{3, 2, 1}));
    EXPECT_EQ(plain.next(), std::nullopt);
    // The mapped pattern below shares this engine, which stands at its end; without the reset its
    // first pass would be empty.
    plain.reset();
    const auto doubled = Pattern<std::int64_t>::map(plain, [](const std::int64_t& v) { return 2 * v; });
    // Repeating works by resetting its source, so the reset has to travel through the map to the
    // countdown for the second 6, 4, 2 to appear. Ten reads are asked for and six come back.
    EXPECT_EQ(take(Pattern<std::int64_t>::repeating(doubled, 2), 10), (std::vector<std::int64_t>{6, 4, 2, 6, 4, 2}));
}

}  // namespace
}  // namespace fuzzmoor::test
