/*
 * Checks generators that ask a demand source for its next value on a rising edge of a trigger,
 * hold that value, and rewind the source on a rising edge of reset. The audio form is compared
 * sample by sample; the control form takes one trigger per pull, or one more after a reset, and
 * ramps to the new value over the pull. Signals, the held value and the last seen input samples
 * run on between pulls, so tests with several pulls depend on their order and lengths. A counting
 * source records what the generator asked of it.
 */
#include "BrellinSynth/Generators/Demand/Demand.h"
#include "BrellinSynth/Generators/Demand/DemandSources.h"

#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

std::shared_ptr<DemandSequence> sequence(std::vector<double> values, std::int64_t repeats) {
    return std::make_shared<DemandSequence>(std::move(values), repeats);
}

FUZZMOOR_CONFORMANCE_ROW(DemandAudio) {
    ConformanceRow row;
    row.name = "Demand.Audio";
    row.make = [](GeneratorHarness&) {
        // A new trigger and sequence are built on each call, so generators made from this row
        // share no position in the sequence.
        return std::make_shared<Demand::Audio>(
            Demand::Parameters{.trig = TestSource::sine({.frequency = 1000.0}), .demand = sequence({1.0, 2.0, 3.0}, -1)});
    };
    row.rateClass = RateClass::audio;
    return row;
}

FUZZMOOR_CONFORMANCE_ROW(DemandControl) {
    ConformanceRow row;
    row.name = "Demand.Control";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<Demand::Control>(
            Demand::Parameters{.trig = TestSource::sine({.frequency = 30.0}), .demand = sequence({1.0, 2.0, 3.0}, -1)});
    };
    row.rateClass = RateClass::blockRateControl;
    return row;
}

/// A signal running on across pulls: `samples` in order, then `after`.
std::shared_ptr<TestSource> signal(std::vector<double> samples, double after = 0.0) {
    auto source = std::make_shared<TestSource>(1, [samples = std::move(samples), after](int, std::int64_t i) {
        // Past the given samples the value is after, so an empty vector makes a constant signal.
        // The empty reset lists in the tables below rely on this to mean a reset that stays at 0.
        return i < static_cast<std::int64_t>(samples.size()) ? samples[static_cast<std::size_t>(i)] : after;
    });
    source->running = true;
    return source;
}

/// 1 on every `period`-th sample from the first, 0 elsewhere, running on.
std::shared_ptr<TestSource> pulses(int period) {
    // A period of 1 would stay at 1 and give a single edge, and 0 would divide by zero, so
    // repeated triggers need at least 2.
    auto source = std::make_shared<TestSource>(1, [period](int, std::int64_t i) { return i % period == 0 ? 1.0 : 0.0; });
    source->running = true;
    return source;
}

/// Gives 1, 2, 3, ... and counts what it was asked; reset starts again at 1.
class CountingDemand final : public DemandGenerator {
public:
    std::optional<double> nextValue() override {
        ++asked;
        return ++_position;
    }
    void reset() override {
        ++resets;
        _position = 0;
    }
    bool isExhausted() const override { return false; }

    int asked = 0;
    int resets = 0;

private:
    double _position = 0;
};

std::vector<double> pull(GeneratorHarness& h, const std::shared_ptr<Generator>& g, int count) {
    return h.pull(g, GeneratorHarness::Segment{.length = count}).channel(0);
}

// ---- Demand.Audio --------------------------------------------------------------

TEST(DemandAudioTest, TriggersStepThroughTheSequenceAndHoldBetween) {
    GeneratorHarness h;
    auto endless = std::make_shared<Demand::Audio>(Demand::Parameters{.trig = pulses(4), .demand = sequence({60, 62, 64}, -1)});
    auto once = std::make_shared<Demand::Audio>(Demand::Parameters{.trig = pulses(4), .demand = sequence({60, 62, 64}, 1)});
    const std::vector<double> a = pull(h, endless, 20);
    const std::vector<double> b = pull(h, once, 20);
    const double cycle[] = {60, 62, 64};
    // Triggers fall on samples 0, 4, 8, 12 and 16. The endless sequence returns to 60 at 12, while
    // the single one has nothing after 64 and holds it from sample 8 on.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(a[i], cycle[(i / 4) % 3]) << "sample " << i;
        EXPECT_EQ(b[i], cycle[std::min(i / 4, 2)]) << "sample " << i;
    }
}

struct EdgeCase {
    const char* name;
    std::vector<double> trig;
    std::vector<double> reset;
    std::vector<double> expected;  // over a source 1, 2, 3, ...
};

void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

class DemandAudioEdgeTest : public testing::TestWithParam<EdgeCase> {};

TEST_P(DemandAudioEdgeTest, HeldValueFollowsTheEdges) {
    const EdgeCase& c = GetParam();
    GeneratorHarness h;
    auto demand = std::make_shared<Demand::Audio>(
        Demand::Parameters{.trig = signal(c.trig), .reset = signal(c.reset), .demand = std::make_shared<CountingDemand>()});
    EXPECT_EQ(pull(h, demand, static_cast<int>(c.expected.size())), c.expected);
}

// An edge needs a sample above 0 after one at or below 0, and the sample before the first counts
// as 0. NaN satisfies neither side: in 0, NaN, 1, 0, 1 just the last 1 fires. -0.0 counts as 0 and
// re-arms. Reset acts before a trigger on the same sample, so both together give 1, the first
// value. Alone it sets the held value to 0, and staying high on the next sample it does nothing
// more.
INSTANTIATE_TEST_SUITE_P(
    Cases, DemandAudioEdgeTest,
    testing::Values(EdgeCase{"HighFromTheFirstSampleFiresOnIt", {1, 1, 0, 1}, {}, {1, 1, 1, 2}},
                    EdgeCase{"StayingHighFiresOnce", {0, 0.5, 0.5, 0.5, 0.5}, {}, {0, 1, 1, 1, 1}},
                    EdgeCase{"NanIsNoEdgeAndBlocksTheNext", {0, nan, 1, 0, 1}, {}, {0, 0, 0, 0, 1}},
                    EdgeCase{"NegativeThenPositiveIsAnEdge", {-1, 1, -0.0, 1}, {}, {0, 1, 1, 2}},
                    EdgeCase{"ResetAndTriggerTogetherGiveTheFirstValue", {1, 0, 1, 0, 1}, {0, 0, 0, 0, 1}, {1, 1, 2, 2, 1}},
                    EdgeCase{"ResetAloneGivesZeroUntilTheNextTrigger", {1, 0, 1, 0, 0, 1}, {0, 0, 0, 1, 1, 0}, {1, 1, 2, 0, 0, 1}}),
    [](const testing::TestParamInfo<EdgeCase>& info) { return info.param.name; });

TEST(DemandAudioTest, EdgesAnywhereInLongPullsMatchTheSampleBySampleRule) {
    // Edges on every offset within a pull, next to each other, on the first and
    // last sample of pulls of varied length, among NaNs, -0 and negatives.
    const double levels[] = {0.0, 1.0, 0.0, -1.0, 2.0, nan, 1.0, -0.0, 0.5, 0.0, 0.0, 3.0, 0.0};
    std::vector<double> trig;
    std::vector<double> reset;
    for (int i = 0; i < 3000; ++i) {
        // Sparse stretches and dense ones, apart in trig and reset.
        const bool dense = (i / 200) % 2 == 1;
        // There are 13 levels, and 7 shares no factor with 13, so a dense stretch runs through all
        // of them in a mixed order. In a sparse one, samples are 0 except where i is a multiple of
        // 37 or i % 41 is 1.
        trig.push_back(dense || i % 37 == 0 || i % 41 == 1 ? levels[(i * 7) % std::size(levels)] : 0.0);
        reset.push_back(i % 113 == 5 || (dense && i % 5 == 0) ? levels[(i * 3) % std::size(levels)] : 0.0);
    }
    GeneratorHarness h;
    auto demand = std::make_shared<Demand::Audio>(
        Demand::Parameters{.trig = signal(trig), .reset = signal(reset), .demand = std::make_shared<CountingDemand>()});
    double held = 0.0;
    double position = 0.0;
    double prevTrig = 0.0;
    double prevReset = 0.0;
    // False when either sample is NaN, since these comparisons with NaN are false.
    auto rises = [](double x, double before) { return x > 0.0 && before <= 0.0; };
    const int lengths[] = {512, 1, 300, 9, 8, 7, 211, 64, 511};
    for (int done = 0, n = 0; done < static_cast<int>(trig.size()); ++n) {
        // The nine lengths add up to 1623, so they start over once, and the final pull is cut from
        // 511 to 265 samples to end at 3000.
        const int length = std::min(lengths[n % std::size(lengths)], static_cast<int>(trig.size()) - done);
        const std::vector<double> out = pull(h, demand, length);
        for (int j = 0; j < length; ++j) {
            const int i = done + j;
            // Reset has to come before the trigger: with both on one sample, position goes to 0
            // and then to 1.
            if (rises(reset[i], prevReset)) position = held = 0.0;
            if (rises(trig[i], prevTrig)) held = ++position;
            prevReset = reset[i];
            prevTrig = trig[i];
            ASSERT_EQ(out[j], held) << "sample " << i;
        }
        done += length;
    }
}

TEST(DemandAudioTest, ConstantResetOfZeroNeverFiresAndAPositiveOneFiresOnce) {
    GeneratorHarness h;
    auto zeroSource = std::make_shared<CountingDemand>();
    auto oneSource = std::make_shared<CountingDemand>();
    auto zero = std::make_shared<Demand::Audio>(Demand::Parameters{.trig = pulses(8), .reset = 0.0, .demand = zeroSource});
    auto one = std::make_shared<Demand::Audio>(Demand::Parameters{.trig = pulses(8), .reset = 1.0, .demand = oneSource});
    // Three pulls of 64 samples with a trigger every 8 give 3 * 8 = 24 requests. The constant 1.0
    // rises once, against the 0 assumed before the first sample, and later pulls must remember
    // that it was already high.
    for (int block = 0; block < 3; ++block) {
        pull(h, zero, 64);
        pull(h, one, 64);
    }
    EXPECT_EQ(zeroSource->resets, 0);
    EXPECT_EQ(oneSource->resets, 1);
    EXPECT_EQ(oneSource->asked, 24);
}

TEST(DemandAudioTest, ExhaustedSourceKeepsTheLastValueAndEdgesSurviveBlocks) {
    GeneratorHarness h;
    // High at the end of the first pull and still high at the start of the
    // second: one edge only.
    std::vector<double> trig(8, 0.0);
    trig[3] = 1.0;
    trig[7] = 1.0;
    trig.push_back(1.0);
    trig.push_back(0.0);
    trig.push_back(1.0);
    auto demand = std::make_shared<Demand::Audio>(Demand::Parameters{.trig = signal(trig), .demand = sequence({5, 6}, 1)});
    EXPECT_EQ(pull(h, demand, 8), (std::vector<double>{0, 0, 0, 5, 5, 5, 5, 6}));
    // These are samples 8 to 11. Sample 8 is high but follows a high one, and the trigger on
    // sample 10 finds the sequence used up, so 6 stays.
    EXPECT_EQ(pull(h, demand, 4), (std::vector<double>{6, 6, 6, 6}));
    EXPECT_TRUE(demand->demand()->isExhausted());
}

TEST(DemandAudioTest, InputWithoutAChannelReadsAsZeros) {
    GeneratorHarness h;
    // 1.0 would cause one reset if it were read, so a reset count of 0 shows that the input was
    // taken as zeros.
    auto none = TestSource::constant(1.0);
    none->returns = TestSource::Returns::noChannel;
    auto source = std::make_shared<CountingDemand>();
    auto demand = std::make_shared<Demand::Audio>(Demand::Parameters{.trig = pulses(2), .reset = none, .demand = source});
    EXPECT_EQ(pull(h, demand, 4), (std::vector<double>{1, 1, 2, 2}));
    EXPECT_EQ(source->resets, 0);
}

TEST(DemandAudioTest, SplitBlocksGiveTheSameSamples) {
    auto run = [](const std::vector<GeneratorHarness::Segment>& segments) {
        // Each run has its own harness, generator and signals, so both begin from the same state
        // and differ just in how the blocks are cut.
        GeneratorHarness h;
        auto demand = std::make_shared<Demand::Audio>(
            Demand::Parameters{.trig = pulses(7), .reset = pulses(97), .demand = sequence({1, 2, 3, 4, 5}, -1)});
        std::vector<double> out;
        for (int b = 0; b < 4; ++b)
            for (const GeneratorHarness::Pulled& p : h.pull(demand, segments))
                out.insert(out.end(), p.channel(0).begin(), p.channel(0).end());
        return out;
    };
    const std::vector<double> whole = run(GeneratorHarness::splitBlock(512));
    const std::vector<double> split = run(GeneratorHarness::splitBlock(512, {1, 300}));
    ASSERT_EQ(whole.size(), 2048u);
    ASSERT_EQ(split.size(), whole.size());
    // Compares bits, so even 0.0 against -0.0 would count as a difference; the size checks above
    // keep it inside both arrays.
    EXPECT_EQ(std::memcmp(whole.data(), split.data(), whole.size() * sizeof(double)), 0);
}

// ---- Demand.Control ------------------------------------------------------------

struct ControlCase {
    const char* name;
    std::vector<double> trig;
    std::vector<double> reset;
    int asked;
    int resets;
};

void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.name; }

class DemandControlEdgeTest : public testing::TestWithParam<ControlCase> {};

TEST_P(DemandControlEdgeTest, OneTriggerPerRunUnlessAResetReArms) {
    const ControlCase& c = GetParam();
    GeneratorHarness h;
    auto source = std::make_shared<CountingDemand>();
    auto demand = std::make_shared<Demand::Control>(
        Demand::Parameters{.trig = signal(c.trig), .reset = signal(c.reset), .demand = source});
    pull(h, demand, 8);
    EXPECT_EQ(source->asked, c.asked);
    EXPECT_EQ(source->resets, c.resets);
}

// The triggers on samples 0, 3 and 5 of the first case ask once. A reset after a taken trigger
// allows one more request, and a trigger on the reset's own sample uses it up: with a reset on 2,
// triggers on 0, 2 and 4 ask twice. A reset ahead of the first trigger adds nothing, so triggers
// on 2 and 4 ask once.
INSTANTIATE_TEST_SUITE_P(
    Cases, DemandControlEdgeTest,
    testing::Values(ControlCase{"TwoEdgesAdvanceOnce", {1, 0, 0, 1, 0, 1}, {}, 1, 0},
                    ControlCase{"ResetBetweenReArms", {1, 0, 0, 0, 0, 1}, {0, 0, 1}, 2, 1},
                    ControlCase{"ResetWithItsOwnTriggerIsTaken", {1, 0, 1}, {0, 0, 1}, 2, 1},
                    ControlCase{"ResetOnTheTriggerSampleDoesNotReArmLaterOnes", {1, 0, 1, 0, 1}, {0, 0, 1}, 2, 1},
                    ControlCase{"ResetBeforeAnyTriggerLeavesOneEdge", {0, 0, 1, 0, 1}, {1}, 1, 1}),
    [](const testing::TestParamInfo<ControlCase>& info) { return info.param.name; });

TEST(DemandControlTest, RampsFromTheLastHeldValueAndEndsExactlyOnTheNewOne) {
    GeneratorHarness h;
    auto trig = signal({1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
    auto demand = std::make_shared<Demand::Control>(Demand::Parameters{.trig = trig, .demand = sequence({0.3, 0.7}, 1)});
    // The ramp starts from 0 and sample j stands at (j + 1) / 4 of the way, so the last one is the
    // target itself and not a step short of it.
    EXPECT_EQ(pull(h, demand, 4), (std::vector<double>{0.3 / 4, 0.3 / 2, 3 * 0.3 / 4, 0.3}));
    const std::vector<double> second = pull(h, demand, 3);
    // 0.7 - 0.3 is not exactly 0.4 in doubles, so this sample is compared within a few units in
    // the last place, while the end of the ramp must be exact.
    EXPECT_DOUBLE_EQ(second[0], 0.3 + 0.4 / 3);
    EXPECT_EQ(second[2], 0.7);
    EXPECT_EQ(demand->previousOutputValue(), 0.7);
    EXPECT_EQ(demand->rampTarget(), 0.7);
    EXPECT_EQ(pull(h, demand, 3), (std::vector<double>{0.7, 0.7, 0.7}));
}

TEST(DemandControlTest, ComputesOncePerSegment) {
    GeneratorHarness h;
    auto trig = pulses(100);
    auto demand = std::make_shared<Demand::Control>(Demand::Parameters{.trig = trig, .demand = std::make_shared<CountingDemand>()});
    h.pull(demand, GeneratorHarness::Segment{.length = 512});
    EXPECT_EQ(trig->computes, 1);
    EXPECT_EQ(trig->counts, (std::vector<int>{512}));
}

TEST(DemandControlTest, EmptyPullOnlyPublishesTheHeldValue) {
    GeneratorHarness h;
    auto source = std::make_shared<CountingDemand>();
    auto demand = std::make_shared<Demand::Control>(Demand::Parameters{.trig = 1.0, .demand = source});
    pull(h, demand, 4);
    // A wrong value is planted so that the empty pull has something to replace. The held 1.0
    // coming back shows that it was published, and asked stays at 1.
    demand->setPreviousOutputValue(-5.0);
    h.pull(demand, GeneratorHarness::Segment{.length = 0});
    EXPECT_EQ(demand->previousOutputValue(), 1.0);
    EXPECT_EQ(source->asked, 1);
}

// ---- DemandSequence and samples -------------------------------------------------

TEST(DemandSequenceTest, RepeatsBoundTheCyclesAndEmptyEndlessGivesNothing) {
    auto none = sequence({1, 2}, 0);
    EXPECT_TRUE(none->isExhausted());
    EXPECT_EQ(none->nextValue(), std::nullopt);

    auto empty = sequence({}, -1);
    EXPECT_EQ(empty->samples(3), std::vector<double>{});
    EXPECT_FALSE(empty->isExhausted());

    auto twice = sequence({1, 2}, 2);
    // Two passes over two values give four, and the fifth request ends the batch although nine
    // were asked for.
    EXPECT_EQ(twice->samples(9), (std::vector<double>{1, 2, 1, 2}));
    EXPECT_TRUE(twice->isExhausted());
    twice->reset();
    EXPECT_FALSE(twice->isExhausted());
    EXPECT_EQ(twice->samples(3), (std::vector<double>{1, 2, 1}));
}

TEST(DemandSamplesTest, StopsAtTheFirstMissingValue) {
    EXPECT_EQ(sequence({3, 4, 5}, 1)->samples(5), (std::vector<double>{3, 4, 5}));
    EXPECT_EQ(sequence({3, 4, 5}, 1)->samples(0), std::vector<double>{});
}

TEST(DemandSamplesDeathTest, NegativeCountIsRefused) {
    EXPECT_DEATH(sequence({1}, 1)->samples(-1), "negative count");
}

TEST(DemandDeathTest, NullSourceIsRefused) {
    EXPECT_DEATH(Demand::Audio(Demand::Parameters{.trig = 1.0, .demand = nullptr}), "null source");
}

TEST(DemandAllocationTest, PullsAllocateNothing) {
    GeneratorHarness h;
    // The generators and the segments are made before the guard, since building them allocates;
    // the pulls themselves run under it.
    std::vector<std::shared_ptr<Generator>> generators = {
        std::make_shared<Demand::Audio>(Demand::Parameters{.trig = pulses(3), .reset = pulses(50), .demand = sequence({1, 2}, -1)}),
        std::make_shared<Demand::Control>(Demand::Parameters{.trig = pulses(3), .reset = pulses(50), .demand = sequence({1, 2}, -1)}),
    };
    const auto segments = GeneratorHarness::variedSegments();
    {
        AllocationGuard guard;
        h.pullRoots(generators, segments);
    }
}

}  // namespace
}  // namespace fuzzmoor::test
