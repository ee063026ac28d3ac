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

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace brellin {
// Failure messages show events as {id, value, sample time}.
static void PrintTo(const TriggerEvent& e, std::ostream* os) {
    *os << "{" << e.id << ", " << e.value << ", " << e.sampleTime << "}";
}
}  // namespace brellin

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

/// Plays `values` once, running on across computes; 0 after them.
std::shared_ptr<TestSource> sequence(std::vector<double> values) {
    auto source = std::make_shared<TestSource>(1, [values](int, std::int64_t i) {
        return i < static_cast<std::int64_t>(values.size()) ? values[static_cast<std::size_t>(i)] : 0.0;
    });
    source->running = true;
    return source;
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
        auto trigger = sequence(c.trigger);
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

// ---- Control rate ----------------------------------------------------------------

TEST(SendTriggerControlTest, SendsAtTheFirstEdgeOfAPullWithTheValuesScalarAndPassesTheTriggerThrough) {
    GeneratorHarness h;
    auto value = TestSource::constant(7.0);
    value->scalar = 0.75;  // what floatValue answers; a pull would give 7
    auto sender = SendTrigger::Control::make({.trigger = sequence({0, 1, 0, 1, 0, 0, 1, 1}), .id = -4, .value = value});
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
    auto sender = SendTrigger::Audio::make({.trigger = sequence({1, 0, 1, 0, 1, 0, 1, 0, 1}), .id = 5, .value = counting()});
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
