/*
 * Checks that a TimedDemand unit asks its source for a value on a trigger, passing the seconds
 * since the first trigger and the number of values given so far, and that the timed sources keep
 * to their bounds, repeats and resets. Scripted trigger sources drive an audio or control unit on
 * the harness while RecordingDemand logs the requests, so a test can compare the whole log as well
 * as the output. Elapsed time comes from the harness block start time, which must be moved on
 * before the next block is pulled. The source tests call nextValue and samples directly.
 */
#include "BrellinSynth/Generators/Demand/TemporalDemandSources.h"
#include "BrellinSynth/Generators/Demand/TimedDemand.h"

#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

std::shared_ptr<DemandTemporalBrownian> walk(double lo, double hi, double step) {
    return std::make_shared<DemandTemporalBrownian>(lo, hi, step, std::nullopt, -1, 7);
}

/// 1 on every `period`-th sample from the first, 0 elsewhere, running on.
std::shared_ptr<TestSource> pulses(int period) {
    auto source = std::make_shared<TestSource>(1, [period](int, std::int64_t i) { return i % period == 0 ? 1.0 : 0.0; });
    source->running = true;
    return source;
}

/// 1 exactly at the given running sample indices.
std::shared_ptr<TestSource> at(std::vector<std::int64_t> samples) {
    auto source = std::make_shared<TestSource>(1, [samples = std::move(samples)](int, std::int64_t i) {
        return std::find(samples.begin(), samples.end(), i) != samples.end() ? 1.0 : 0.0;
    });
    source->running = true;
    return source;
}

FUZZMOOR_CONFORMANCE_ROW(TimedDemandAudio) {
    ConformanceRow row;
    row.name = "TimedDemand.Audio";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<TimedDemand::Audio>(
            TimedDemand::Parameters{.trig = TestSource::sine({.frequency = 1000.0}), .demand = walk(0, 1, 0.1)});
    };
    row.rateClass = RateClass::audio;
    return row;
}

FUZZMOOR_CONFORMANCE_ROW(TimedDemandControl) {
    ConformanceRow row;
    row.name = "TimedDemand.Control";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<TimedDemand::Control>(
            TimedDemand::Parameters{.trig = TestSource::sine({.frequency = 30.0}), .demand = walk(0, 1, 0.1)});
    };
    row.rateClass = RateClass::blockRateControl;
    return row;
}

/// Records what it was asked; gives 1, 2, 3, ... (or nothing while `refuse`).
class RecordingDemand final : public TimedDemandGenerator {
public:
    // The log is filled inside an AllocationGuard, so its room is set aside here; past 64 requests
    // emplace_back would have to allocate.
    RecordingDemand() { asked.reserve(64); }
    using TimedDemandGenerator::nextValue;
    std::optional<double> nextValue(double elapsed, std::int64_t counter) override {
        // Logged before the refusal is checked, so a refused request shows up in the log too,
        // while the number given out does not move.
        asked.emplace_back(elapsed, counter);
        if (refuse) return std::nullopt;
        return static_cast<double>(++given);
    }
    // Only the number sequence restarts. The log is kept, so one comparison can cover requests on
    // both sides of a reset.
    void reset() override { given = 0; }
    bool isExhausted() const override { return false; }

    std::vector<std::pair<double, std::int64_t>> asked;
    bool refuse = false;
    int given = 0;
};

using Asked = std::vector<std::pair<double, std::int64_t>>;

TEST(TimedDemandTest, ElapsedTimeFollowsTheEngineClockAlsoInSplitBlocks) {
    // Triggers at engine sample times 1,000 and 25,000 at 48 kHz. Events cut
    // every block at 100 and 300, so both fall in a later segment of theirs.
    for (const bool split : {true, false}) {
        GeneratorHarness h;
        auto source = std::make_shared<RecordingDemand>();
        auto audio = std::make_shared<TimedDemand::Audio>(TimedDemand::Parameters{.trig = at({1000, 25000}), .demand = source});
        auto controlSource = std::make_shared<RecordingDemand>();
        auto control = std::make_shared<TimedDemand::Control>(
            TimedDemand::Parameters{.trig = at({1000, 25000}), .demand = controlSource});
        const std::vector<std::shared_ptr<Generator>> roots = {audio, control};
        const auto segments = split ? GeneratorHarness::splitBlock(512, {100, 300}) : GeneratorHarness::splitBlock(512);
        {
            AllocationGuard guard;
            // Fifty blocks of 512 reach sample 25,600, past the second trigger. The triggers lie
            // at offset 488 of block 1 and offset 424 of block 48, and the 24,000 samples between
            // them at 48 kHz give the expected 0.5 seconds.
            for (std::int64_t block = 0; block < 50; ++block) {
                h.setBlockStartTime(block * 512);
                h.pullRoots(roots, segments);
            }
        }
        EXPECT_EQ(source->asked, (Asked{{0.0, 0}, {0.5, 1}})) << "split " << split;
        EXPECT_EQ(controlSource->asked, (Asked{{0.0, 0}, {0.5, 1}})) << "split " << split;
    }
}

TEST(TimedDemandTest, AResetRestartsTheClockAndCounterAndAMissingValueIsNotCounted) {
    GeneratorHarness h;
    auto source = std::make_shared<RecordingDemand>();
    auto demand = std::make_shared<TimedDemand::Audio>(
        TimedDemand::Parameters{.trig = at({10, 58, 106, 154}), .reset = at({100}), .demand = source});
    source->refuse = true;
    h.setBlockStartTime(0);
    h.pull(demand, GeneratorHarness::Segment{.length = 50});
    source->refuse = false;
    h.setBlockStartTime(50);
    const auto out = h.pull(demand, GeneratorHarness::Segment{.length = 150}).channel(0);
    const double sr = 48000.0;
    // The refused trigger at 10 still starts the clock, so 58 is asked at 48 samples, but the
    // counter stays 0. The reset at 100 makes 106 the new time zero, and 154 follows 48 samples
    // later with counter 1.
    EXPECT_EQ(source->asked, (Asked{{0.0, 0}, {48 / sr, 0}, {0.0, 0}, {48 / sr, 1}}));
    EXPECT_EQ(out[7], 0.0);     // sample 57: the refused first trigger held nothing
    EXPECT_EQ(out[49], 1.0);    // sample 99: held before the reset
    EXPECT_EQ(out[50], 0.0);    // sample 100: the reset drops the output
    EXPECT_EQ(out[149], 2.0);   // the source restarted at 1, then gave 2
}

TEST(TimedDemandTest, ControlTakesOneTriggerPerPullAndRampsOntoTheHeldValue) {
    GeneratorHarness h;
    auto source = std::make_shared<RecordingDemand>();
    auto demand = std::make_shared<TimedDemand::Control>(
        TimedDemand::Parameters{.trig = pulses(8), .reset = at({150}), .demand = source});
    h.setBlockStartTime(0);
    const auto first = h.pull(demand, GeneratorHarness::Segment{.length = 64}).channel(0);
    EXPECT_EQ(first.back(), 1.0);
    // One trigger per pull: 64 is taken, 72 ... 120 are not. The output ramps from 1 onto 2.
    h.setBlockStartTime(64);
    const auto second = h.pull(demand, GeneratorHarness::Segment{.length = 64}).channel(0);
    EXPECT_GT(second.front(), 1.0);
    EXPECT_LT(second.front(), 2.0);
    EXPECT_EQ(second.back(), 2.0) << "the ramp ends exactly on the held value";
    EXPECT_EQ(demand->rampTarget(), 2.0);
    // The reset at 150 falls between triggers and re-arms the pull: the trigger
    // at 152 is taken too, with the clock and counter restarted.
    h.setBlockStartTime(128);
    const auto third = h.pull(demand, GeneratorHarness::Segment{.length = 64}).channel(0);
    // The third pull takes 128 as the third request, then 152 after the reset. The source was
    // reset as well, so it gives 1 again and the ramp must end there instead of on 3.
    EXPECT_EQ(source->asked, (Asked{{0.0, 0}, {64 / 48000.0, 1}, {128 / 48000.0, 2}, {0.0, 0}}));
    EXPECT_EQ(third.back(), 1.0);
}

TEST(DemandTemporalBrownianTest, StaysBetweenItsBoundsEitherWayRound) {
    auto swapped = walk(10, 0, 3);
    for (int i = 0; i < 1000; ++i) {
        const double v = *swapped->nextValue(i * 0.01, i);
        ASSERT_GE(v, 0.0);
        ASSERT_LE(v, 10.0);
    }
    // With a step of 0 the walk cannot leave its starting point, which without a start value is
    // the middle of the bounds: (0 + 10) / 2 = 5.
    auto still = walk(0, 10, 0);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(still->nextValue(i, i), 5.0);

    // The lower bound is an envelope from 0 to 100 over 10 seconds. At elapsed time 8 it stands at
    // 80, so no value may fall below that, even with a step of 50.
    Envelope rising(Envelope::Breakpoints{.levels = {0, 100}, .durations = {10}});
    DemandTemporalBrownian following(rising, 100.0, 50.0, std::nullopt, -1, 3);
    for (int i = 0; i < 100; ++i) ASSERT_GE(*following.nextValue(8.0, i), 80.0);

    DemandTemporalBrownian started(0.0, 10.0, 0.5, 3.0, -1, 5);
    EXPECT_LE(std::abs(*started.nextValue() - 3.0), 0.5);
    // The start value 3 counts for the first run only; after the reset the walk is within one step
    // of 5.
    started.reset();
    EXPECT_LE(std::abs(*started.nextValue() - 5.0), 0.5) << "a reset restarts from the middle";
}

TEST(TemporalDemandSourceTest, RepeatsEndTheSourceAndSamplesSpreadTheTimespan) {
    std::vector<std::shared_ptr<TimedDemandGenerator>> sources = {
        std::make_shared<DemandTemporalBrownian>(0.0, 1.0, 0.1, std::nullopt, 2, 1),
        std::make_shared<DemandTemporalTendency>(DistributionKind::uniform, 0.0, 1.0, std::nullopt, std::nullopt, 2, 1),
    };
    // With a repeat count of 2 the source reports itself exhausted as soon as it has given the
    // second value, before a further request comes back empty.
    for (const auto& source : sources) {
        EXPECT_TRUE(source->nextValue().has_value());
        EXPECT_FALSE(source->isExhausted());
        EXPECT_TRUE(source->nextValue().has_value());
        EXPECT_TRUE(source->isExhausted());
        EXPECT_EQ(source->nextValue(), std::nullopt);
        source->reset();
        // Asking for five samples after the reset yields two: the list stops when the source runs
        // out.
        EXPECT_EQ(source->samples(5, 1.0).size(), 2u);
    }
    // The tendency reads its parameters at the elapsed time.
    Envelope closing(Envelope::Breakpoints{.levels = {0, 10}, .durations = {10}});
    DemandTemporalTendency tendency(DistributionKind::uniform, closing, 10.0, std::nullopt, std::nullopt, -1, 9);
    for (int i = 0; i < 100; ++i) ASSERT_GE(*tendency.nextValue(9.0, i), 9.0);

    RecordingDemand recorder;
    // Both ends of the timespan are included: three samples over 2 seconds are 2 / (3 - 1) = 1
    // second apart.
    EXPECT_EQ(recorder.samples(3, 2.0), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(recorder.asked, (Asked{{0.0, 0}, {1.0, 1}, {2.0, 2}}));
    RecordingDemand flat;
    // A timespan of 0 asks for both samples at time 0, while the counter still goes up.
    flat.samples(2, 0.0);
    EXPECT_EQ(flat.asked, (Asked{{0.0, 0}, {0.0, 1}}));
    // A negative count ends the process, so the check runs in a child process and matches the text
    // it prints to stderr.
    EXPECT_DEATH(flat.samples(-1, 1.0), "negative count");
}

}  // namespace
}  // namespace fuzzmoor::test
