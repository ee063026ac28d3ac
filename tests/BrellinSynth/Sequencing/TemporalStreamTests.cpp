/*
 * Checks the value generators by drawing from them through a stream, or directly with a random
 * state the test holds. The stream supplies the elapsed time, a counter that starts at 0 and the
 * random state, and the algorithm answers with a value or with nothing. A table covers the fixed
 * sequences, exhaustion and reset; the random algorithms are compared draw for draw with the same
 * arithmetic done by hand from the same seed. The rest covers the sources of time, seeding and
 * collecting values.
 */
#include "BrellinSynth/Random/BrellinRandom.h"
#include "BrellinSynth/Random/SeedTicks.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "BrellinSynth/Sequencing/TemporalBrownian.h"
#include "BrellinSynth/Sequencing/TemporalClosure.h"
#include "BrellinSynth/Sequencing/TemporalMarkov.h"
#include "BrellinSynth/Sequencing/TemporalRandomPick.h"
#include "BrellinSynth/Sequencing/TemporalSequence.h"
#include "BrellinSynth/Sequencing/TemporalStream.h"
#include "BrellinSynth/Sequencing/TemporalTendency.h"
#include "Platform/ManualClock.h"
#include "tests/support/EngineTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr std::uint64_t seed = 0x1234'5678'9ABC'DEF1ULL;

using Values = std::vector<std::optional<double>>;

// Keeps drawing after an absent value and records it as such, which is how the tests see that an
// ended stream stays ended.
Values pull(TemporalStream& stream, int count) {
    Values values;
    for (int k = 0; k < count; ++k) values.push_back(stream.next());
    return values;
}

struct SequenceCase {
    std::string name;
    std::function<std::shared_ptr<TemporalAlgorithm>()> make;
    Values first;             // from a fresh stream
    bool exhaustedAfter;      // once `first` is drawn
    Values afterReset;        // the stream reset, then drawn again
    std::int64_t countAfter;  // the stream's counter after `first`
};

TEST(TemporalStreamTest, AlgorithmsGiveTheirValuesThenNothingAndStartAgainOnReset) {
    const std::optional<double> none;
    const std::vector<SequenceCase> cases = {
        {"sequence of three, twice",
         [] { return std::make_shared<TemporalSequence>(std::vector<TemporalParameter>{1.0, 2.0, 3.0}, 2); },
         {1, 2, 3, 1, 2, 3, none, none}, true, {1, 2}, 6},
        {"markov A to B, B stays",
         [] {
             // The first state has one transition, to index 1; the second has none, so the chain
             // stays on 20 without ending.
             return std::make_shared<TemporalMarkov>(std::vector<TemporalMarkov::State>{
                 {10.0, {{1, 1.0}}}, {20.0, {}}});
         },
         {10, 20, 20, 20}, false, {10, 20}, 4},
        {"markov start clamped into range, target clamped onto the first state",
         [] {
             // Start index 7 is brought down to 2, the last state, giving 3. Its target -4 is
             // brought up to 0, giving 1, and that state has nowhere to go.
             return std::make_shared<TemporalMarkov>(
                 std::vector<TemporalMarkov::State>{{1.0, {}}, {2.0, {}}, {3.0, {{-4, 1.0}}}}, 7);
         },
         {3, 1, 1}, false, {3, 1}, 3},
        {"markov without states",
         [] { return std::make_shared<TemporalMarkov>(std::vector<TemporalMarkov::State>{}); },
         {none, none}, true, {none}, 0},
        {"markov with a repeat count",
         [] { return std::make_shared<TemporalMarkov>(std::vector<TemporalMarkov::State>{{5.0, {}}}, 0, 2); },
         {5, 5, none}, true, {5}, 2},
        {"closure that stops on its third call",
         [] {
             // The count lives outside the stream, so a reset does not clear it. The third call
             // returns nothing, and the fourth draw no longer reaches the closure, which is why
             // the values after the reset are 4 and 5 rather than 5 and 6.
             auto calls = std::make_shared<int>(0);
             return std::make_shared<TemporalClosure>(
                 [calls](double, std::int64_t, std::uint64_t&) -> std::optional<double> {
                     ++*calls;
                     if (*calls == 3) return std::nullopt;
                     return *calls;
                 });
         },
         {1, 2, none, none}, true, {4, 5}, 2},
        {"random pick without values",
         [] { return std::make_shared<TemporalRandomPick>(std::vector<TemporalParameter>{}); },
         {none, none}, false, {none}, 0},
        {"brownian with lo above hi sits on hi",
         [] { return std::make_shared<TemporalBrownian>(10.0, 0.0, 3.0); },
         {0, 0, 0, 0}, false, {0}, 4},
        {"counter reaches parameter functions",
         [] {
             // The counter is 0 at the first draw, giving 100, and returns to 0 on reset.
             return std::make_shared<TemporalSequence>(std::vector<TemporalParameter>{
                 TemporalParameter::Function([](double, std::int64_t counter) { return 100.0 + counter; })});
         },
         {100, 101, 102}, false, {100, 101}, 3},
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ManualClock time;
        // The empty deleter lets the stream share a clock that lives on the stack. The clock is
        // declared first and so outlives the stream.
        TemporalStream stream(c.make(), nullptr, seed, std::shared_ptr<platform::MonotonicClock>(&time, [](auto*) {}));
        EXPECT_EQ(pull(stream, static_cast<int>(c.first.size())), c.first);
        // Giving nothing and being exhausted are separate: the random pick without values returns
        // nothing yet is not exhausted, while the chain without states is.
        EXPECT_EQ(stream.isExhausted(), c.exhaustedAfter);
        // Only draws that gave a value are counted: the sequence is asked eight times but stands
        // at 6.
        EXPECT_EQ(stream.callCount(), c.countAfter);
        stream.reset();
        EXPECT_EQ(stream.callCount(), 0);
        EXPECT_EQ(pull(stream, static_cast<int>(c.afterReset.size())), c.afterReset);
    }
}

TEST(TemporalStreamTest, DrawsMatchAHandComputationOfTheXorshiftSteps) {
    // Brownian: candidate = current + (2u - 1)|step|, clamped low then high.
    {
        TemporalStream stream(std::make_shared<TemporalBrownian>(-1.0, 1.0, -0.25), nullptr, seed);
        std::uint64_t state = seed;
        double current = 0.0;  // the bounds' midpoint
        for (int k = 0; k < 1000; ++k) {
            state = BrellinRandom::step(state);
            // Written in the order of operations that the exact comparison relies on. The step of
            // -0.25 enters as its size 0.25, so one draw moves the walk by at most that much.
            const double candidate = current + (2.0 * BrellinRandom::unitOf(state) - 1.0) * 0.25;
            current = std::min(1.0, std::max(-1.0, candidate));
            ASSERT_EQ(stream.next(), current) << k;
        }
        // Equal states after a thousand values show that each value took exactly one random step.
        EXPECT_EQ(stream.randomState(), state);
    }
    // The same walk with bounds that move with the counter, read afresh for
    // each value; past their crossing it sits on hi.
    {
        // The bounds meet at k = 133.3, so from k = 134 on the lower one lies above the upper.
        const auto lo = [](std::int64_t k) { return -1.0 + 0.01 * static_cast<double>(k); };
        const auto hi = [](std::int64_t k) { return 1.0 - 0.005 * static_cast<double>(k); };
        const auto stepOf = [](std::int64_t k) { return k % 2 == 0 ? 0.3 : -0.1; };
        const auto parameter = [](auto f) {
            return TemporalParameter(TemporalParameter::Function([f](double, std::int64_t k) { return f(k); }));
        };
        TemporalStream stream(std::make_shared<TemporalBrownian>(parameter(lo), parameter(hi), parameter(stepOf)),
                              nullptr, seed);
        std::uint64_t state = seed;
        double current = (lo(0) + hi(0)) * 0.5;
        for (std::int64_t k = 0; k < 200; ++k) {
            state = BrellinRandom::step(state);
            const double candidate = current + (2.0 * BrellinRandom::unitOf(state) - 1.0) * std::fabs(stepOf(k));
            // The upper bound is applied last and so wins after the crossing: at k = 199 the lower
            // is 0.99, the upper 0.005, and the walk sits on 0.005.
            current = std::min(hi(k), std::max(lo(k), candidate));
            ASSERT_EQ(stream.next(), current) << k;
        }
        EXPECT_EQ(current, hi(199));
    }
    // Random pick: index = state modulo count.
    {
        TemporalStream stream(std::make_shared<TemporalRandomPick>(std::vector<TemporalParameter>{7.0, 8.0, 9.0}),
                              nullptr, seed);
        std::uint64_t state = seed;
        for (int k = 0; k < 100; ++k) {
            state = BrellinRandom::step(state);
            // The values follow each other by one, so the remainder 0, 1 or 2 added to 7 is the
            // value picked.
            ASSERT_EQ(stream.next(), 7.0 + static_cast<double>(state % 3)) << k;
        }
    }
    // Markov: the first transition whose running weight exceeds total * u,
    // negative weights counted as 0.
    {
        TemporalStream stream(std::make_shared<TemporalMarkov>(std::vector<TemporalMarkov::State>{
                                  {0.0, {{1, 1.0}, {2, -5.0}, {2, 3.0}}}, {1.0, {{0, 1.0}}}, {2.0, {{0, 1.0}}}}),
                              nullptr, seed);
        std::uint64_t state = seed;
        int current = 0;
        for (int k = 0; k < 200; ++k) {
            // The value is compared before the move, because the chain gives its starting state
            // first.
            ASSERT_EQ(stream.next(), static_cast<double>(current)) << k;
            // Taken in every round: a state with a single positive transition uses up a random
            // step too.
            state = BrellinRandom::step(state);
            if (current == 0)
                current = 4.0 * BrellinRandom::unitOf(state) < 1.0 ? 1 : 2;
            else
                current = 0;
        }
    }
    // Tendency: the landed distribution draw on the same state.
    {
        TemporalStream stream(std::make_shared<TemporalTendency>(DistributionKind::gauss, 0.5, 2.0), nullptr, seed);
        BrellinRandom reference(seed);
        for (int k = 0; k < 100; ++k)
            ASSERT_EQ(stream.next(), sample(DistributionKind::gauss, 0.5, 2.0, std::nullopt, std::nullopt, reference));
    }
}

TEST(TemporalStreamTest, AStateWithoutPositiveWeightsStaysAndTakesNoRandomStep) {
    TemporalMarkov chain({{4.0, {{0, 0.0}, {0, -1.0}}}});
    std::uint64_t state = seed;
    // The weights 0 and -1 add up to nothing, so there is no choice to make and the chain must
    // leave the caller's random state untouched.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(chain.nextValue(0.0, k, state), 4.0);
    EXPECT_EQ(state, seed);
    // A brownian walk drawing next on that state draws as it would on a fresh one.
    TemporalBrownian afterChain(0.0, 1.0, 1.0);
    TemporalBrownian fresh(0.0, 1.0, 1.0);
    std::uint64_t freshState = seed;
    EXPECT_EQ(afterChain.nextValue(0.0, 0, state), fresh.nextValue(0.0, 0, freshState));
}

TEST(TemporalStreamTest, ABrownianWalkResetToItsStartStepsFromThereAgain) {
    TemporalBrownian walk(0.0, 10.0, 0.5, 4.0);
    std::uint64_t state = seed;
    for (int k = 0; k < 50; ++k) walk.nextValue(0.0, k, state);
    walk.reset();
    // The random state is the caller's and runs on through the reset; only the position returns to
    // the given start 4, not to the bounds' midpoint 5. One step of at most 0.5 then leads away
    // from it.
    const double afterReset = *walk.nextValue(0.0, 0, state);
    EXPECT_LE(std::fabs(afterReset - 4.0), 0.5);
    EXPECT_EQ(walk.callCount(), 1);
}

TEST(TemporalStreamTest, ElapsedTimeRunsInBeatsOfTheClockFromTheFirstCall) {
    EngineRig rig([](SynthesisEngineConfig& config) {
        config.blockSize = 64;  // 48 000 samples are whole blocks
        config.sampleRate = 48000.0;
    });
    rig.engine->start();
    // Moves the engine to sample 640 before the stream exists, so a first elapsed time of 0 can
    // only be counted from the first call.
    rig.driver->step(10);
    auto clock = std::make_shared<BrellinClock>(rig.engine, 120.0);
    std::vector<double> seen;
    auto algorithm = std::make_shared<TemporalClosure>([&seen](double elapsed, std::int64_t, std::uint64_t&) {
        seen.push_back(elapsed);
        return std::optional<double>(elapsed);
    });
    TemporalStream stream(algorithm, clock, seed);
    stream.next();
    rig.driver->step(750);  // 48 000 samples: one second, two beats
    stream.next();
    // Forgets the time origin as well, so the next draw starts again at 0 instead of reading 2
    // beats.
    stream.reset();
    stream.next();
    EXPECT_EQ(seen, (std::vector<double>{0.0, 2.0, 0.0}));
    rig.engine->stop();
}

TEST(TemporalStreamTest, WithoutAClockElapsedTimeIsSecondsOfTheMonotonicClock) {
    // Starts at 100 s, so a stream that passed on the clock's raw time would fail the first check.
    auto time = std::make_shared<platform::ManualClock>(std::chrono::seconds(100));
    auto algorithm = std::make_shared<TemporalClosure>(
        [](double elapsed, std::int64_t, std::uint64_t&) { return std::optional<double>(elapsed); });
    TemporalStream stream(algorithm, nullptr, seed, time);
    EXPECT_EQ(stream.next(), 0.0);
    time->advance(std::chrono::milliseconds(1500));
    EXPECT_EQ(stream.next(), 1.5);
    time->advance(std::chrono::milliseconds(250));
    // Both values are drawn without the clock moving in between, so both read 1.5 + 0.25 = 1.75.
    EXPECT_EQ(stream.collect(2), (std::vector<double>{1.75, 1.75}));
}

TEST(TemporalStreamTest, SeedsFromTheTickSourceAndNeverFromZero) {
    const ScopedSeedTickSource ticks([]() noexcept -> std::uint64_t { return 0; });
    auto algorithm = std::make_shared<TemporalSequence>(std::vector<TemporalParameter>{1.0});
    // A zero from the tick source and an explicit zero seed on the next line are both replaced by
    // the same constant.
    EXPECT_EQ(TemporalStream(algorithm).randomState(), BrellinRandom::zeroSeedReplacement);
    EXPECT_EQ(TemporalStream(algorithm, nullptr, 0).randomState(), BrellinRandom::zeroSeedReplacement);
    setSeedTickSource([]() noexcept -> std::uint64_t { return 99; });
    // Any other tick is used as it is, here 99.
    EXPECT_EQ(TemporalStream(algorithm).randomState(), 99U);
}

TEST(TemporalStreamTest, CollectStopsAtTheFirstAbsentValueAndRefusesANegativeCount) {
    TemporalStream stream(std::make_shared<TemporalSequence>(std::vector<TemporalParameter>{1.0, 2.0}, 1), nullptr,
                          seed);
    // Asks for five but the sequence holds two, so the result is shorter and the absent value is
    // not part of it.
    EXPECT_EQ(stream.collect(5), (std::vector<double>{1.0, 2.0}));
    EXPECT_TRUE(stream.collect(0).empty());
    // The death test runs the call in a child process and matches the message it prints, so this
    // process goes on.
    EXPECT_DEATH(stream.collect(-1), "count of 0 or more");
}

}  // namespace
}  // namespace fuzzmoor::test
