#include "BrellinSynth/Midi/MIDIClockFollower.h"

#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Midi/MIDI.h"
#include "BrellinSynth/Midi/MIDIMessage.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "Platform/Midi/LoopbackMidiBackend.h"
#include "Platform/SerialQueue.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/EngineTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double rate = 48000.0;
constexpr double initialBpm = 100.0;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

/// The tempo clocks `interval` samples apart give at 48 kHz.
double bpmFor(double interval) { return 60.0 / ((interval / rate) * 24.0); }

/// A follower on a clock of a stepping-driver engine, stamping with a time
/// the test sets: `tickAt(t)` is one timing clock at sample time t.
class FollowerRig {
public:
    explicit FollowerRig(MIDIClockFollower::Options options = {.smoothingWindowTicks = 24, .minBPM = 20.0, .maxBPM = 300.0})
        : clock(std::make_shared<BrellinClock>(rig.engine, initialBpm)),
          follower([this] { return now; }, rate, clock, options) {
        rig.engine->start();
    }

    void tickAt(std::int64_t t) {
        now = t;
        follower.handle(MIDIMessage::clock());
    }
    /// Ticks `count` clocks, `interval` samples apart, after the last one.
    void ticks(int count, std::int64_t interval) {
        for (int i = 0; i < count; ++i) tickAt(now + interval);
    }
    /// Moves the engine on a block, so that a tempo set afterwards shows as a
    /// rebase at a later sample time.
    std::int64_t renderBlock() {
        rig.driver->step(1);
        return rig.engine->currentTime();
    }

    EngineRig rig;
    std::int64_t now = 0;
    std::shared_ptr<BrellinClock> clock;
    MIDIClockFollower follower;
};

TEST(MIDIClockFollowerTest, TheFirstTickOnlyRecordsAndTheSecondGivesTheFirstTempo) {
    FollowerRig f;
    f.tickAt(5000);
    EXPECT_EQ(f.follower.tickHistory(), std::vector<std::int64_t>{5000});
    EXPECT_EQ(f.follower.estimatedBPM(), 0.0);
    EXPECT_EQ(f.clock->bpm(), initialBpm);

    const std::int64_t pushedAt = f.renderBlock();
    f.tickAt(6000);
    EXPECT_DOUBLE_EQ(f.follower.estimatedBPM(), 120.0);
    EXPECT_DOUBLE_EQ(f.clock->bpm(), 120.0);
    EXPECT_EQ(f.clock->state().tempoChangeSample, pushedAt) << "the tempo was set at the engine's time";
}

// Uneven intervals (1000, 1010, 1020...), so that only the mean over exactly
// the last 24 of them gives the tempo; every estimate differs enough to be set.
TEST(MIDIClockFollowerTest, AFullHistoryHoldsOneMoreStampThanTheWindowAndAveragesItsIntervals) {
    FollowerRig f;
    std::vector<std::int64_t> stamps{0};
    for (int i = 1; i < 30; ++i) stamps.push_back(stamps.back() + 1000 + 10 * (i - 1));
    for (const std::int64_t t : stamps) f.tickAt(t);

    const std::vector<std::int64_t> last25(stamps.end() - 25, stamps.end());
    EXPECT_EQ(f.follower.tickHistory(), last25);
    const double expected = bpmFor(static_cast<double>(stamps.back() - stamps[5]) / 24.0);
    EXPECT_DOUBLE_EQ(f.follower.estimatedBPM(), expected);
    EXPECT_DOUBLE_EQ(f.clock->bpm(), expected);
}

// With 25 stamps a span one sample longer moves the estimate by 0.005 bpm:
// 1001- and 999-sample intervals make it swing between 119.995 and 120.
TEST(MIDIClockFollowerTest, AWobbleWithinTheEpsilonLeavesTheClockAloneWhileTheEstimateFollows) {
    FollowerRig f;
    f.tickAt(0);
    f.ticks(24, 1000);
    const BrellinClock::State pushed = f.clock->state();
    ASSERT_DOUBLE_EQ(pushed.bpm, 120.0);
    f.renderBlock();

    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        f.ticks(1, 1001);
        EXPECT_DOUBLE_EQ(f.follower.estimatedBPM(), bpmFor(24001.0 / 24.0));
        EXPECT_NEAR(f.follower.estimatedBPM(), 119.995, 1e-4);
        f.ticks(1, 999);
        EXPECT_DOUBLE_EQ(f.follower.estimatedBPM(), 120.0);
    }
    const BrellinClock::State after = f.clock->state();
    EXPECT_EQ(after.bpm, pushed.bpm);
    EXPECT_EQ(after.tempoChangeSample, pushed.tempoChangeSample) << "the clock was set again";
}

TEST(MIDIClockFollowerTest, EstimatesOutsideTheRangeAreClampedToItsBounds) {
    struct Case {
        const char* name;
        std::int64_t interval;
        double expected;
    };
    const std::vector<Case> cases{
        {"faster than maxBPM", 100, 300.0},            // 1200 bpm
        {"exactly maxBPM", 400, 300.0},
        {"slower than minBPM", 10000, 20.0},           // 12 bpm
        {"exactly minBPM", 6000, 20.0},
        {"inside", 1500, 80.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FollowerRig f;
        f.tickAt(0);
        f.ticks(3, c.interval);
        EXPECT_DOUBLE_EQ(f.follower.estimatedBPM(), c.expected);
        EXPECT_DOUBLE_EQ(f.clock->bpm(), c.expected);
    }
}

// Two clocks within one render block read the same sample time.
TEST(MIDIClockFollowerTest, StampsWithoutASpanGiveNoEstimate) {
    FollowerRig fresh;
    fresh.tickAt(4096);
    fresh.tickAt(4096);
    EXPECT_EQ(fresh.follower.estimatedBPM(), 0.0);
    EXPECT_EQ(fresh.clock->bpm(), initialBpm);

    // Window 2: stamps 0, 1000, 1000 give 240 bpm, and one more at 1000
    // leaves the oldest and newest equal.
    FollowerRig f({.smoothingWindowTicks = 2, .minBPM = 20.0, .maxBPM = 300.0});
    f.tickAt(0);
    f.tickAt(1000);
    f.tickAt(1000);
    ASSERT_DOUBLE_EQ(f.follower.estimatedBPM(), 240.0);
    f.tickAt(1000);
    EXPECT_EQ(f.follower.tickHistory(), (std::vector<std::int64_t>{1000, 1000, 1000}));
    EXPECT_DOUBLE_EQ(f.follower.estimatedBPM(), 240.0);
    EXPECT_DOUBLE_EQ(f.clock->bpm(), 240.0);
}

// Each of start, continue and stop empties the history after a steady 120
// bpm. Restarted, the same 120 is set again (a fresh rebase on the clock);
// stopped, clocks change nothing until a start, and reset() keeps it stopped.
TEST(MIDIClockFollowerTest, TransportMessagesBeginAFreshEstimate) {
    struct Case {
        const char* name;
        MIDIMessage message;
        bool running;
    };
    const std::vector<Case> cases{
        {"start", MIDIMessage::start(), true},
        {"continue", MIDIMessage::continue_(), true},
        {"stop", MIDIMessage::stop(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FollowerRig f;
        f.tickAt(0);
        f.ticks(5, 1000);
        ASSERT_DOUBLE_EQ(f.clock->bpm(), 120.0);
        const std::int64_t firstPush = f.clock->state().tempoChangeSample;
        const std::int64_t later = f.renderBlock();

        f.follower.handle(c.message);
        EXPECT_EQ(f.follower.isRunning(), c.running);
        EXPECT_TRUE(f.follower.tickHistory().empty());
        EXPECT_EQ(f.follower.estimatedBPM(), 0.0);

        f.ticks(1, 1000);
        EXPECT_EQ(f.follower.estimatedBPM(), 0.0) << "one clock after the message gives no estimate";
        f.ticks(1, 1000);
        if (c.running) {
            EXPECT_DOUBLE_EQ(f.follower.estimatedBPM(), 120.0);
            EXPECT_EQ(f.clock->state().tempoChangeSample, later) << "the first estimate after a restart is set";
            continue;
        }
        f.ticks(10, 500);
        EXPECT_TRUE(f.follower.tickHistory().empty());
        EXPECT_EQ(f.follower.estimatedBPM(), 0.0);
        EXPECT_EQ(f.clock->state().tempoChangeSample, firstPush);
        f.follower.reset();
        EXPECT_FALSE(f.follower.isRunning());
        f.ticks(2, 500);
        EXPECT_EQ(f.follower.estimatedBPM(), 0.0);

        f.follower.handle(MIDIMessage::start());
        f.ticks(2, 500);
        EXPECT_DOUBLE_EQ(f.follower.estimatedBPM(), 240.0);
        EXPECT_DOUBLE_EQ(f.clock->bpm(), 240.0);
    }
}

TEST(MIDIClockFollowerTest, ResetWhileCountingForgetsTheEstimateAndSetsTheNextOne) {
    FollowerRig f;
    f.tickAt(0);
    f.ticks(3, 1000);
    const std::int64_t later = f.renderBlock();
    f.follower.reset();
    EXPECT_TRUE(f.follower.isRunning());
    EXPECT_TRUE(f.follower.tickHistory().empty());
    EXPECT_EQ(f.follower.estimatedBPM(), 0.0);
    f.ticks(2, 1000);
    EXPECT_EQ(f.clock->state().tempoChangeSample, later);
}

TEST(MIDIClockFollowerTest, MessagesOtherThanClockAndTransportAreIgnored) {
    FollowerRig f;
    f.tickAt(0);
    f.ticks(2, 1000);
    const std::vector<std::int64_t> history = f.follower.tickHistory();
    for (const MIDIMessage& message :
         {MIDIMessage::activeSensing(), MIDIMessage::reset(), MIDIMessage::noteOn(0, 60, 100),
          MIDIMessage::controlChange(0, 7, 64), MIDIMessage::sysex({0x7E, 0x01}), MIDIMessage::other(0xF2, 0, 0)}) {
        SCOPED_TRACE(message.description());
        f.follower.handle(message);
        EXPECT_EQ(f.follower.tickHistory(), history);
        EXPECT_TRUE(f.follower.isRunning());
        EXPECT_DOUBLE_EQ(f.follower.estimatedBPM(), 120.0);
    }
}

// The tick takes its short lock by design; only allocations and frees are
// judged here.
TEST(MIDIClockFollowerTest, ATickAfterWarmUpNeitherAllocatesNorFrees) {
    FollowerRig f;
    f.tickAt(0);
    f.ticks(30, 1000);
    const MIDIMessage clock = MIDIMessage::clock();
    AllocationCounts seen;
    {
        AllocationGuard guard;
        for (int i = 0; i < 200; ++i) {
            f.now += 900 + 50 * (i % 5);  // uneven, so some ticks set the clock too
            f.follower.handle(clock);
        }
        seen = AllocationGuard::counts();
        guard.dismiss();
    }
    EXPECT_EQ(seen.allocations, 0u) << seen;
    EXPECT_EQ(seen.frees, 0u) << seen;
    EXPECT_EQ(seen.cAllocations, 0u) << seen;
    EXPECT_EQ(seen.cFrees, 0u) << seen;
    EXPECT_NE(f.clock->bpm(), 120.0) << "no tick set the clock";
}

TEST(MIDIClockFollowerDeathTest, OptionsOutOfRangeStopTheProgram) {
    struct Case {
        const char* name;
        MIDIClockFollower::Options options;
        const char* message;
    };
    const std::vector<Case> cases{
        {"window 1", {1, 20.0, 300.0}, "smoothingWindowTicks must be at least 2"},
        {"window 0", {0, 20.0, 300.0}, "smoothingWindowTicks must be at least 2"},
        {"minBPM 0", {24, 0.0, 300.0}, "minBPM must be a finite tempo above 0"},
        {"negative minBPM", {24, -1.0, 300.0}, "minBPM must be a finite tempo above 0"},
        {"NaN minBPM", {24, nan, 300.0}, "minBPM must be a finite tempo above 0"},
        {"infinite minBPM", {24, inf, inf}, "minBPM must be a finite tempo above 0"},
        {"maxBPM below minBPM", {24, 120.0, 119.5}, "maxBPM must not be below minBPM"},
        {"NaN maxBPM", {24, 20.0, nan}, "maxBPM must not be below minBPM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(
            {
                EngineRig rig;
                MIDIClockFollower(rig.engine, std::make_shared<BrellinClock>(rig.engine, initialBpm), c.options);
            },
            c.message);
    }
}

TEST(MIDIClockFollowerTest, BoundsMayMeetAndTheUpperOneMayBeOpen) {
    for (const MIDIClockFollower::Options options :
         {MIDIClockFollower::Options{2, 90.0, 90.0}, MIDIClockFollower::Options{2, 1.0, inf}}) {
        FollowerRig f(options);
        f.tickAt(0);
        f.ticks(2, 100);
        EXPECT_DOUBLE_EQ(f.clock->bpm(), std::min(options.maxBPM, 1200.0));
    }
}

// The whole chain: a device's timing clocks through a MIDI client on the
// loopback service, its handler feeding the follower, which stamps with the
// sample time of its own engine (48 kHz, blocks of 512). Each clock is
// handled before the engine renders two blocks, so clocks are 1024 samples
// apart.
TEST(MIDIClockFollowerTest, FollowsClocksThroughTheMIDIClient) {
    EngineRig rig;
    ASSERT_EQ(rig.engine->blockSize(), 512);
    ASSERT_EQ(rig.engine->sampleRate(), 48000.0);
    rig.engine->start();
    auto clock = std::make_shared<BrellinClock>(rig.engine, initialBpm);
    auto follower = std::make_shared<MIDIClockFollower>(
        rig.engine, clock, MIDIClockFollower::Options{.smoothingWindowTicks = 24, .minBPM = 20.0, .maxBPM = 300.0});

    auto backend = std::make_shared<platform::LoopbackMidiBackend>();
    const platform::MidiEndpointRef device = backend->addSource("Clock", false);
    MIDI midi(rig.engine, "Fuzzmoor", backend);
    midi.addHandler("clock follower",
                    [follower](const MIDIMessage& message, const BrellinMessageContext&) { follower->handle(message); });
    midi.start();

    // Waits until the backend has delivered the message and the handler has run.
    auto play = [&](const MIDIMessage& message) {
        backend->write(device, {message.umpWords()});
        backend->drain();
        midi.handlerQueue().sync([] {});
    };
    for (int i = 0; i < 30; ++i) {
        play(MIDIMessage::clock());
        rig.driver->step(2);
    }
    EXPECT_EQ(follower->tickHistory().size(), 25u);
    EXPECT_NEAR(clock->bpm(), 60.0 / (1024.0 / 48000.0 * 24.0), 1e-9);
    EXPECT_NEAR(clock->bpm(), 117.1875, 1e-9);

    play(MIDIMessage::stop());
    for (int i = 0; i < 10; ++i) {
        play(MIDIMessage::clock());
        rig.driver->step(1);
    }
    EXPECT_FALSE(follower->isRunning());
    EXPECT_NEAR(clock->bpm(), 117.1875, 1e-9);
    midi.stop();
}

}  // namespace
}  // namespace fuzzmoor::test
