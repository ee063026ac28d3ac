// The trigger sender on the harness, reading the engine's trigger ring
// directly: which edges send, with which value and which time, at both rates;
// the trigger passed through; a trigger without channels; events staged in a
// parallel branch and handed on at the join; and pulls that allocate nothing.
// What reaches the listener's handlers is in the end-to-end tests.
#include "BrellinSynth/Generators/Triggers/SendTrigger.h"

#include "BrellinSynth/Graph/TriggerEvent.h"
#include "BrellinSynth/Graph/TriggerStaging.h"
#include "BrellinSynth/Queues/SPSCQueue.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"
#include "tests/support/TriggerTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

FUZZMOOR_CONFORMANCE_ROW(SendTriggerAudio) {
    ConformanceRow row;
    row.name = "SendTrigger.Audio";
    row.make = [](GeneratorHarness&) {
        return SendTrigger::Audio::make({.trigger = TestSource::sine({.frequency = 441.0}), .id = 3, .value = 0.5});
    };
    row.markers = rootRegistering;
    return row;
}

FUZZMOOR_CONFORMANCE_ROW(SendTriggerControl) {
    ConformanceRow row;
    row.name = "SendTrigger.Control";
    row.make = [](GeneratorHarness&) {
        return SendTrigger::Control::make({.trigger = TestSource::sine({.frequency = 441.0}), .id = 3, .value = 0.5});
    };
    row.rateClass = RateClass::blockRateControl;
    row.markers = rootRegistering;
    return row;
}

/// 0.5, 1.5, 2.5, ... running on: every sample tells which it was.
std::shared_ptr<TestSource> counting() {
    auto source = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return static_cast<double>(i) + 0.5; });
    source->running = true;
    return source;
}

/// Takes everything the engine's ring holds, oldest first (the test is its consumer).
std::vector<TriggerEvent> takeEvents(SynthesisEngine& engine) {
    std::vector<TriggerEvent> events;
    while (std::optional<TriggerEvent> event = engine.triggerQueue().dequeue()) events.push_back(*event);
    return events;
}


// ---- Audio rate ------------------------------------------------------------------

struct SendCase {
    std::string name;
    std::vector<double> trigger;
    /// Blocks of 512 pulled, each starting at engine time 4096 * (block + 1).
    int blocks;
    /// Value input: 0.5 + the sample's index in the run.
    std::vector<TriggerEvent> expected;
};

void PrintTo(const SendCase& c, std::ostream* os) { *os << c.name; }

class SendTriggerAudioTest : public testing::TestWithParam<SendCase> {};

// Whole blocks, or cut at 100 and 300 as events cut them: the same events,
// stamped with the time of the block's first sample whatever segment sent them.
TEST_P(SendTriggerAudioTest, SendsOneEventPerRisingEdgeWithTheValueThereAndTheBlocksTime) {
    const SendCase& c = GetParam();
    for (const bool split : {false, true}) {
        SCOPED_TRACE(split ? "split" : "whole");
        GeneratorHarness h;
        auto trigger = playedOnce(c.trigger);
        auto sender = SendTrigger::Audio::make({.trigger = trigger, .id = 9, .value = counting()});
        std::vector<double> out;
        for (int b = 0; b < c.blocks; ++b) {
            h.setBlockStartTime(4096 * (b + 1));
            for (const auto& p : h.pull(sender, GeneratorHarness::splitBlock(512, split ? std::initializer_list<int>{100, 300}
                                                                                      : std::initializer_list<int>{})))
                out.insert(out.end(), p.channel(0).begin(), p.channel(0).end());
        }
        EXPECT_EQ(takeEvents(h.engine()), c.expected);
        // The output is the trigger itself, NaN included.
        ASSERT_EQ(out.size(), static_cast<std::size_t>(c.blocks) * 512);
        for (std::size_t n = 0; n < out.size(); ++n) {
            const double want = n < c.trigger.size() ? c.trigger[n] : 0.0;
            ASSERT_TRUE(out[n] == want || (std::isnan(out[n]) && std::isnan(want))) << "sample " << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Triggers, SendTriggerAudioTest,
    testing::Values(SendCase{"TwoEdgesInOneBlock", {0, 1, 0, 1}, 1, {{9, 1.5, 4096}, {9, 3.5, 4096}}},
                    SendCase{"PositiveFromTheFirstSampleSendsThere", {0.25, 0.25, 0}, 1, {{9, 0.5, 4096}}},
                    SendCase{"NanIsNeverAnEdgeAndBlocksTheNext", {nan, 1, 0, nan, 0.5, 0, 2}, 1, {{9, 6.5, 4096}}},
                    SendCase{"AHeldTriggerSendsOnceOverManyBlocks", std::vector<double>(1500, 1.0), 3,
                             {{9, 0.5, 4096}}},
                    SendCase{"EdgesInSeveralBlocksCarryTheirOwnBlocksTime",
                             [] {
                                 std::vector<double> t(1100, 0.0);
                                 t[99] = t[101] = t[300] = t[511] = t[512] = t[600] = t[1030] = 1.0;
                                 return t;
                             }(),
                             3,
                             {{9, 99.5, 4096},
                              {9, 101.5, 4096},
                              {9, 300.5, 4096},
                              {9, 511.5, 4096},
                              {9, 600.5, 2 * 4096},
                              {9, 1030.5, 3 * 4096}}}),
    [](const testing::TestParamInfo<SendCase>& info) { return info.param.name; });

/// Stretches of 300 samples that never rise above 0 (NaN and -0 among them)
/// between stretches of 300 that rise about every fourth sample, the samples
/// drawn from a fixed hash of the index.
double roughTriggerSample(std::int64_t i) {
    static constexpr double quiet[] = {0, -1, -0.0, nan, 0, 0, -2, 0, nan, 0, -0.5, 0, -0.0, 0, nan, -1};
    static constexpr double loud[] = {0, 1, 0, 2, -0.0, 0.5, nan, 1, -1, 1e-300, 0, 3, nan, 0, 1, -0.25};
    const auto h = static_cast<std::size_t>((static_cast<std::uint64_t>(i) * 0x9E3779B97F4A7C15u) >> 60);
    return (i / 300) % 2 == 0 ? quiet[h] : loud[h];
}

// The sender scans a pull a group of samples at a time; that may not change
// which edges send: the events are exactly the plain rule's, sample by
// sample, over uneven pulls, some with hundreds of edges.
TEST(SendTriggerTest, TheEdgesSentAreThoseOfThePlainRuleOnARoughTrigger) {
    GeneratorHarness h;
    auto trigger = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return roughTriggerSample(i); });
    trigger->running = true;
    auto sender = SendTrigger::Audio::make({.trigger = trigger, .id = 1, .value = counting()});
    std::vector<TriggerEvent> sent, plain;
    double previous = 0.0;
    std::int64_t at = 0;
    for (const int p : {1, 7, 512, 0, 3, 100, 512, 9, 333, 512, 1, 2, 512, 250, 512, 64, 96, 512, 512}) {
        h.beginSegment({.length = p});
        {
            AllocationGuard guard;
            sender->calculatedSamples(h.graph(), p);
        }
        for (const TriggerEvent& e : takeEvents(h.engine())) sent.push_back(e);
        for (std::int64_t n = at; n < at + p; ++n) {
            const double x = roughTriggerSample(n);
            if (x > 0.0 && previous <= 0.0) plain.push_back({1, static_cast<double>(n) + 0.5, 0});
            previous = x;
        }
        at += p;
    }
    ASSERT_GT(plain.size(), 300u);
    EXPECT_EQ(sent, plain);
}

// ---- Control rate ----------------------------------------------------------------

TEST(SendTriggerControlTest, SendsAtTheFirstEdgeOfAPullWithTheValuesScalarAndPassesTheTriggerThrough) {
    GeneratorHarness h;
    auto value = TestSource::constant(7.0);
    value->scalar = 0.75;  // what floatValue answers; a pull would give 7
    auto sender = SendTrigger::Control::make({.trigger = playedOnce({0, 1, 0, 1, 0, 0, 1, 1}), .id = -4, .value = value});
    h.setBlockStartTime(1024);
    EXPECT_EQ(h.pull(sender, {.busOffset = 100, .length = 4}).channel(0), (std::vector<double>{0, 1, 0, 1}));
    EXPECT_EQ(h.pull(sender, {.busOffset = 104, .length = 4}).channel(0), (std::vector<double>{0, 0, 1, 1}));
    EXPECT_EQ(h.pull(sender, {.busOffset = 108, .length = 4}).channel(0), (std::vector<double>{0, 0, 0, 0}));
    EXPECT_EQ(takeEvents(h.engine()), (std::vector<TriggerEvent>{{-4, 0.75, 1024}, {-4, 0.75, 1024}}));
    EXPECT_EQ(value->computes, 0) << "the control class reads the value, never pulls it";
    EXPECT_EQ(sender->previousOutputValue(), 0.0);
}

TEST(SendTriggerTest, ATriggerWithoutChannelsSendsNothingAndOutputsZeros) {
    GeneratorHarness h;
    auto gone = TestSource::constant(1.0);
    gone->returns = TestSource::Returns::noChannel;
    auto audio = SendTrigger::Audio::make({.trigger = gone, .id = 1, .value = 0.5});
    auto control = SendTrigger::Control::make({.trigger = gone, .id = 2, .value = 0.5});
    EXPECT_EQ(h.pull(audio, GeneratorHarness::Segment{.length = 64}).channel(0), std::vector<double>(64, 0.0));
    EXPECT_EQ(h.pull(control, GeneratorHarness::Segment{.length = 64}).channel(0), std::vector<double>(64, 0.0));
    EXPECT_TRUE(takeEvents(h.engine()).empty());
}

// ---- Drops and branches ------------------------------------------------------------

TEST(SendTriggerTest, AFullRingDropsAndCountsWhatItRefuses) {
    GeneratorHarness h;
    // Rises on every other sample: 256 events a block.
    auto alternating = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i % 2 == 0 ? 0.0 : 1.0; });
    auto sender = SendTrigger::Audio::make({.trigger = alternating, .id = 1, .value = 0.5});
    for (int b = 0; b < 5; ++b) h.pull(sender, GeneratorHarness::Segment{.length = 512});
    EXPECT_EQ(h.engine().triggerQueue().writeIndex(), 1024);
    EXPECT_EQ(h.engine().droppedTriggerCount(), 256u);
    EXPECT_EQ(takeEvents(h.engine()).size(), 1024u);
    h.pull(sender, GeneratorHarness::Segment{.length = 512});
    EXPECT_EQ(takeEvents(h.engine()).size(), 256u) << "room again once drained; the dropped never come back";
    EXPECT_EQ(h.engine().resetDroppedTriggerCount(), 256u);
    EXPECT_EQ(h.engine().droppedTriggerCount(), 0u);
}

TEST(SendTriggerTest, InABranchEventsWaitForTheJoinAndAFullStagingCountsItsDrops) {
    GeneratorHarness h;
    h.enterBranch(64, 3);
    auto sender = SendTrigger::Audio::make({.trigger = playedOnce({1, 0, 1, 0, 1, 0, 1, 0, 1}), .id = 5, .value = counting()});
    h.setBlockStartTime(512);
    h.pull(sender, {.busOffset = 10, .length = 9});
    EXPECT_EQ(h.engine().triggerQueue().writeIndex(), 0) << "nothing reaches the ring from inside a branch";
    EXPECT_EQ(h.triggerStaging().size(), 3u);
    EXPECT_EQ(h.triggerStaging().droppedCount(), 2u);
    h.joinBranch();
    EXPECT_EQ(takeEvents(h.engine()), (std::vector<TriggerEvent>{{5, 0.5, 512}, {5, 2.5, 512}, {5, 4.5, 512}}));
    EXPECT_EQ(h.engine().droppedTriggerCount(), 2u);
    EXPECT_EQ(h.triggerStaging().size(), 0u);
}

TEST(SendTriggerTest, PullsAllocateNothingOnTheRingOrInABranch) {
    auto alternating = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i % 3 == 0 ? 1.0 : 0.0; });
    alternating->running = true;
    auto gone = TestSource::constant(1.0);
    gone->returns = TestSource::Returns::noChannel;
    const std::vector<std::shared_ptr<Generator>> senders = {
        SendTrigger::Audio::make({.trigger = alternating, .id = 1, .value = counting()}),
        SendTrigger::Audio::make({.trigger = alternating, .id = 2, .value = gone}),
        SendTrigger::Control::make({.trigger = alternating, .id = 3, .value = counting()}),
    };
    for (const bool branch : {false, true}) {
        GeneratorHarness h;
        if (branch) h.enterBranch();
        const auto segments = GeneratorHarness::variedSegments();
        {
            AllocationGuard guard;
            // Several rounds: the ring fills and refuses on the way.
            for (int round = 0; round < 8; ++round) {
                h.pullRoots(senders, segments);
                if (branch) h.joinBranch();
            }
        }
        EXPECT_GT(h.engine().droppedTriggerCount(), 0u);
    }
}

}  // namespace
}  // namespace fuzzmoor::test
