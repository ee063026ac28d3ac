/*
 * Checks two random control generators, one that wanders inside a band and one that draws a new
 * value when its trigger rises. Most tests note the random state before a pull, pull a block and
 * compare the state with the start jumped by the expected number of draws, so a missing or extra
 * draw shows even when the output looks right. Output is a ramp over the pull that starts from 0
 * in a new generator, so a block's last sample is the value that compute reached. The conformance
 * rows at the top hand one generator of each kind to the shared catalogue.
 */
#include "BrellinSynth/Generators/Noise/Jitter.h"
#include "BrellinSynth/Generators/Noise/TriggeredRandom.h"

#include "BrellinSynth/Random/BrellinRandom.h"
#include "BrellinSynth/Random/SeedTicks.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

FUZZMOOR_CONFORMANCE_ROW(JitterControl) {
    ConformanceRow row;
    row.name = "Jitter.Control";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<Jitter::Control>(
            Jitter::Parameters{.center = 2.0, .speed = 5.0, .amount = 1.0, .seed = 7, .mul = 0.5, .add = 0.25});
    };
    row.rateClass = RateClass::blockRateControl;
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(TriggeredRandomControl) {
    ConformanceRow row;
    row.name = "TriggeredRandom.Control";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<TriggeredRandom::Control>(TriggeredRandom::Parameters{
            .trigger = TestSource::impulse(), .lo = 1.0, .hi = 2.0, .seed = 7, .mul = 0.5, .add = 0.25});
    };
    row.rateClass = RateClass::blockRateControl;
    return row;
}

std::vector<double> pullOnce(GeneratorHarness& h, const std::shared_ptr<Generator>& g, int count = 512) {
    return h.pull(g, GeneratorHarness::Segment{.length = count}).channel(0);
}

// ---- Seeds ------------------------------------------------------------------------

TEST(RandomControlSeedTest, SeedsFollowEachFamilysConstantsAndReplay) {
    EXPECT_EQ(Jitter::Control({.seed = 0}).rngState(), 0x94c4ca9baf8c595eULL);
    // This seed is the salt itself. Seed XOR salt would be 0 here, and the state must be the salt
    // instead.
    EXPECT_EQ(Jitter::Control({.seed = 0x4a69747465724a69ULL}).rngState(), 0x4a69747465724a69ULL);
    EXPECT_EQ(Jitter::Control({.seed = 1}).rngState(), 1 ^ 0x4a69747465724a69ULL);
    EXPECT_EQ(TriggeredRandom::Control({.seed = 0}).rngState(), 0xaddecc86adac7259ULL);
    EXPECT_EQ(TriggeredRandom::Control({.seed = 0x737372696752616eULL}).rngState(), 0x737372696752616eULL);

    // The lambda captures nothing, so the counter it raises has to be static.
    static int reads = 0;
    ScopedSeedTickSource ticks([]() noexcept {
        ++reads;
        return std::uint64_t{5};
    });
    // A static keeps its count when the test runs again in the same process, so it is cleared
    // before the reads that matter.
    reads = 0;
    EXPECT_EQ(Jitter::Control().rngState(), 5 ^ 0x4a69747465724a69ULL);
    EXPECT_EQ(TriggeredRandom::Control().rngState(), 5 ^ 0x737372696752616eULL);
    // Two generators were built without a seed, and each took one reading.
    EXPECT_EQ(reads, 2);

    GeneratorHarness h;
    auto a = std::make_shared<Jitter::Control>(Jitter::Parameters{.center = 1.0, .speed = 3.0, .seed = 9});
    auto b = std::make_shared<Jitter::Control>(Jitter::Parameters{.center = 1.0, .speed = 3.0, .seed = 9});
    for (int block = 0; block < 4; ++block) {
        // Both generators are pulled in the same segment, so equal seeds have to give equal
        // samples block after block.
        h.beginSegment({.length = 512});
        EXPECT_EQ(h.pullAgain(a).channel(0), h.pullAgain(b).channel(0));
    }
}

// ---- Jitter -----------------------------------------------------------------------

TEST(JitterTest, AtSpeedZeroTheValueStandsAtTheBandsEdge) {
    GeneratorHarness h;
    auto jitter =
        std::make_shared<Jitter::Control>(Jitter::Parameters{.center = 5.0, .speed = 0.0, .amount = 1.0, .seed = 1});
    // Taken before the first pull, as the state to count draws from.
    const std::uint64_t start = jitter->rngState();
    // The value stands at centre - amount = 5 - 1 = 4, so the first four samples climb to it from
    // 0 in steps of 1. The next pull starts at 4 and has nowhere to go.
    const std::vector<double> first = pullOnce(h, jitter, 4);
    EXPECT_EQ(first, (std::vector<double>{1.0, 2.0, 3.0, 4.0}));
    for (const double x : pullOnce(h, jitter)) ASSERT_EQ(x, 4.0);
    // One random step per compute, also at speed 0.
    EXPECT_EQ(jitter->rngState(), BrellinRandom::jumped(start, 2));
}

TEST(JitterTest, NoAmountGivesTheCentreAndANegativeAmountItsUpperEdge) {
    GeneratorHarness h;
    // With no width the band is the single point 3, whatever is drawn.
    auto none =
        std::make_shared<Jitter::Control>(Jitter::Parameters{.center = 3.0, .speed = 10.0, .amount = 0.0, .seed = 1});
    // Here centre + amount = 3 - 1 = 2, which is the value expected below.
    auto negative =
        std::make_shared<Jitter::Control>(Jitter::Parameters{.center = 3.0, .speed = 10.0, .amount = -1.0, .seed = 1});
    // The first pull still ramps up from 0, so only its last sample is compared. The pulls in the
    // loop start at the settled value and are checked in full.
    EXPECT_EQ(pullOnce(h, none)[511], 3.0);
    EXPECT_EQ(pullOnce(h, negative)[511], 2.0);
    for (int block = 0; block < 3; ++block) {
        for (const double x : pullOnce(h, none)) ASSERT_EQ(x, 3.0);
        for (const double x : pullOnce(h, negative)) ASSERT_EQ(x, 2.0);
    }
}

TEST(JitterTest, EveryBlockValueLiesInTheBandWhateverTheSpeed) {
    // The speeds run from standing still to far too fast, with a NaN among them. The bounds also
    // catch a NaN in the output, since every comparison with NaN is false.
    for (const double speed : {0.0, 1e-9, 10.0, 1e6, nan, 30.0}) {
        SCOPED_TRACE(speed);
        GeneratorHarness h;
        auto jitter = std::make_shared<Jitter::Control>(
            Jitter::Parameters{.center = -2.0, .speed = speed, .amount = 0.5, .seed = 4});
        bool moved = false;
        double last = 0.0;
        for (int block = 0; block < 200; ++block) {
            // The last of 64 samples is where the ramp ends, so this is the block's own value
            // rather than a point on the way. With centre -2 and amount 0.5 it lies from -2.5 to
            // -1.5.
            const double v = pullOnce(h, jitter, 64)[63];
            ASSERT_GE(v, -2.5);
            ASSERT_LE(v, -1.5);
            // Blocks 0 and 1 are left out, so the way in from the initial 0 cannot count as
            // movement.
            moved |= block > 1 && v != last;
            last = v;
        }
        if (speed == 30.0) {
            EXPECT_TRUE(moved);  // an ordinary speed wanders
        }
    }
}

TEST(JitterTest, MulAndAddFollowTheRampFromTheRawValue) {
    GeneratorHarness h;
    auto jitter = std::make_shared<Jitter::Control>(
        Jitter::Parameters{.center = 5.0, .speed = 0.0, .amount = 1.0, .seed = 1, .mul = 2.0, .add = 1.0});
    // The raw ramp is 1, 2, 3, 4, and each sample is then doubled and raised by 1.
    EXPECT_EQ(pullOnce(h, jitter, 4), (std::vector<double>{3.0, 5.0, 7.0, 9.0}));
    // The ramp's end is kept before mul and add, the last output after them: 4 x 2 + 1 = 9.
    // Starting the next ramp from 9 would apply the scaling twice.
    EXPECT_EQ(jitter->rampTarget(), 4.0);
    EXPECT_EQ(jitter->previousOutputValue(), 9.0);
}

// ---- TriggeredRandom ------------------------------------------------------------

TEST(TriggeredRandomTest, DrawsOnceAtTheFirstTriggerAndHolds) {
    GeneratorHarness h;
    // Positive from the first sample: an edge in the first block.
    auto fixed = std::make_shared<TriggeredRandom::Control>(
        TriggeredRandom::Parameters{.trigger = TestSource::constant(1.0), .lo = 3.0, .hi = 3.0, .seed = 2});
    // With lo and hi both 3 the draw can only give 3, so the ramp from 0 is known without knowing
    // the random value.
    EXPECT_EQ(pullOnce(h, fixed, 4), (std::vector<double>{0.75, 1.5, 2.25, 3.0}));
    const std::uint64_t afterOne = fixed->rngState();
    for (int block = 0; block < 3; ++block)
        for (const double x : pullOnce(h, fixed)) ASSERT_EQ(x, 3.0);
    // A trigger held at 1 drew once.
    EXPECT_EQ(afterOne, BrellinRandom::jumped(TriggeredRandom::Control({.seed = 2}).rngState(), 1));
    // Three more blocks with the trigger still high left the state where the first draw put it.
    EXPECT_EQ(fixed->rngState(), afterOne);
}

// An edge is a sample above 0 whose predecessor is not above 0. A NaN meets neither side of that
// test: it is no rise itself, and a 1 straight after it is none either. In the first case samples
// 0 and 3 are both edges, yet the block draws once.
TEST(TriggeredRandomTest, OneDrawPerBlockWithEdgesAndNaNNeverTriggers) {
    struct Case {
        const char* name;
        std::vector<double> trigger;  // one block of 8
        int draws;
    };
    const Case cases[] = {
        {"two edges", {1, 0, 0, 1, 0, 0, 0, 0}, 1},
        {"none", {0, 0, -1, 0, 0, 0, 0, 0}, 0},
        {"NaN is no edge", {nan, nan, 0, 0, 0, 0, 0, 0}, 0},
        {"NaN blocks the next", {0, nan, 1, 1, 1, 1, 1, 1}, 0},
        {"after a NaN and a 0", {0, nan, 0, 1, 0, 0, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeneratorHarness h;
        const std::vector<double> samples = c.trigger;
        // The source repeats its eight samples by position, and the pull below takes eight, so
        // each case plays through once.
        auto trigger = std::make_shared<TestSource>(1, [samples](int, std::int64_t i) { return samples[i % 8]; });
        auto random = std::make_shared<TriggeredRandom::Control>(
            TriggeredRandom::Parameters{.trigger = trigger, .lo = 10.0, .hi = 20.0, .seed = 3});
        const std::uint64_t start = random->rngState();
        const double last = pullOnce(h, random, 8)[7];
        // For a case without edges this is a jump of 0, so the state must not have moved.
        EXPECT_EQ(random->rngState(), BrellinRandom::jumped(start, static_cast<std::uint64_t>(c.draws)));
        // The first draw is the unit value of the state one step on, stretched over hi - lo = 10
        // and raised by lo = 10.
        const double drawn = 10.0 * BrellinRandom::unitOf(BrellinRandom::jumped(start, 1)) + 10.0;
        // Without a draw the generator still holds its initial 0, which lies outside lo to hi.
        // With one, the last sample is the drawn value itself.
        EXPECT_EQ(last, c.draws == 0 ? 0.0 : drawn);
    }
}

TEST(TriggeredRandomTest, PullsAllocateNothingAndATriggerWithoutAChannelNeverFires) {
    GeneratorHarness h;
    auto silent = TestSource::impulse();
    // The trigger now answers without any channel, which has to count as no edge rather than fail.
    silent->returns = TestSource::Returns::noChannel;
    auto never = std::make_shared<TriggeredRandom::Control>(TriggeredRandom::Parameters{.trigger = silent, .seed = 3});
    const std::uint64_t start = never->rngState();
    const std::vector<std::shared_ptr<Generator>> generators{
        never,
        std::make_shared<TriggeredRandom::Control>(TriggeredRandom::Parameters{
            .trigger = TestSource::sine({.frequency = 500.0}), .lo = TestSource::constant(-1.0), .seed = 4}),
        std::make_shared<Jitter::Control>(
            Jitter::Parameters{.speed = TestSource::constant(4.0), .seed = 5, .mul = 3.0}),
    };
    // Building the segments and the generators allocates, so both are finished before the guard is
    // set up.
    const std::vector<GeneratorHarness::Segment> segments = GeneratorHarness::variedSegments();
    {
        AllocationGuard guard;
        h.pullRoots(generators, segments);
    }
    // An unmoved state shows that this generator drew nothing over all the segments.
    EXPECT_EQ(never->rngState(), start);
}

}  // namespace
}  // namespace fuzzmoor::test
