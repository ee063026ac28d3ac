// The MIDI file player on the engine rig's manual clock: when each event is
// handed on, what tempo events do, and handlers that restart or stop the
// playback they run in.
#include "BrellinSynth/Midi/MIDIFilePlayer.h"

#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "tests/BrellinSynth/Midi/MIDIFileTestModels.h"
#include "tests/support/EngineTestRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace brellin;
using namespace fuzzmoor::test::midifile;
using namespace std::chrono_literals;

namespace fuzzmoor::test {
namespace {

// Only a hang runs into it.
constexpr auto hang = 10s;

/// What the handlers were called with, and on which thread.
class Heard {
public:
    // The thread tells which routine made a call, which the restart test needs when old and new
    // routine report to the same Heard.
    struct Call {
        std::thread::id thread;
        MIDIFileEventKind kind;
    };
    // The function returned points back to this object, which must outlive any call the player can
    // still make.
    MIDIFilePlayer::Handler handler() {
        return [this](const MIDIMessage& message) { add(message); };
    }
    // Meta events go into the same list as messages, so a test can check how the two interleave.
    MIDIFilePlayer::MetaHandler metaHandler() {
        return [this](const MIDIFileEventKind& kind) { add(kind); };
    }
    // Runs on a routine's thread while the test thread reads, hence the lock here and in the
    // readers.
    void add(MIDIFileEventKind kind) {
        std::lock_guard lock(_mutex);
        _calls.push_back({std::this_thread::get_id(), std::move(kind)});
        _changed.notify_all();
    }
    // Returns a copy made under the lock, so the caller can compare it while a routine goes on
    // adding.
    std::vector<MIDIFileEventKind> kinds() const {
        std::lock_guard lock(_mutex);
        std::vector<MIDIFileEventKind> out;
        for (const Call& c : _calls) out.push_back(c.kind);
        return out;
    }
    std::vector<Call> calls() const {
        std::lock_guard lock(_mutex);
        return _calls;
    }
    std::size_t count() const {
        std::lock_guard lock(_mutex);
        return _calls.size();
    }

private:
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<Call> _calls;
};

/// Whether the player reached `state` within the hang bound.
bool reaches(const MIDIFilePlayer& player, BrellinRoutine::State state) {
    // Measured in real time, because the rig's manual clock stands still unless a test moves it
    // and the bound would never run out.
    const auto until = std::chrono::steady_clock::now() + hang;
    // Polls, so it suits a state that lasts, such as stopped; one that passes between two looks
    // can be missed.
    while (player.state() != state) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A format 1 file at 96 ticks a quarter. The events already carry their beats, so the tests reckon
// in beats and not in ticks.
MIDIFile oneTrack(std::vector<MIDIFileEvent> events) { return {1, 96, {{0, std::nullopt, std::move(events)}}}; }

class MIDIFilePlayerTest : public ::testing::Test {
protected:
    /// The engine's two serial queues sleep on its clock whenever idle: a
    /// third sleeper is the routine, waiting for its next event.
    void waitForRoutineAsleep() { rig.main.clock().waitForSleepers(3); }
    // Call it with the routine asleep: its wait has then begun, and the step counts towards it.
    void advance(std::chrono::nanoseconds step) { rig.main.clock().advance(step); }

    // Declared before the clock, which is built from its engine: members are built in this order
    // and destroyed in reverse.
    EngineRig rig;
    std::shared_ptr<BrellinClock> clock = std::make_shared<BrellinClock>(rig.engine, 120.0);
};

// The manual clock is not moved, so the player can reach stopped only if beat 0 needs no wait.
// Track 0's marker must come before track 1's notes, and the note-off stays last: events on one
// beat are not regrouped by type.
TEST_F(MIDIFilePlayerTest, EventsAtBeatZeroComeAtOnceInTrackOrder) {
    const MIDIFile file{1, 96,
                        {{0, std::nullopt, {event(0, 0, M::noteOn(0, 60, 1)), event(0, 0, K::Marker{"A"})}},
                         {1, std::nullopt, {event(0, 1, M::noteOn(1, 61, 1)), event(0, 1, M::noteOff(0, 60, 0))}}}};
    MIDIFilePlayer player(file, rig.engine, clock, false);
    EXPECT_EQ(player.state(), BrellinRoutine::State::idle);
    Heard heard;
    player.play(heard.handler(), heard.metaHandler());
    ASSERT_TRUE(reaches(player, BrellinRoutine::State::stopped));
    EXPECT_EQ(heard.kinds(), (std::vector<MIDIFileEventKind>{M::noteOn(0, 60, 1), K::Marker{"A"}, M::noteOn(1, 61, 1),
                                                            M::noteOff(0, 60, 0)}));
}

// Each row: the file's tempo event (none for none), whether the clock is to
// follow it, and when an event at beat 2 is due.
TEST_F(MIDIFilePlayerTest, WaitsFollowTheFilesTempoWhateverTheClockIsToldToDo) {
    struct Case {
        const char* name;
        std::optional<std::uint32_t> tempo;
        bool applyTempoMap;
        std::chrono::milliseconds due;
        double clockBpm;
        bool tempoToMetaHandler;
    };
    // Due is two beats at the file's tempo: 1000000 microseconds a quarter gives 2 x 1000 ms, and
    // the default of 120 bpm gives 2 x 500 ms. A tempo that is applied to the clock is kept from
    // the meta handler; one that is not applied, whether by choice or because it is zero, is
    // handed on.
    const Case cases[] = {
        {"no tempo: 120 bpm", std::nullopt, false, 1000ms, 120.0, false},
        {"60 bpm, clock follows", 1'000'000, true, 2000ms, 60.0, false},
        {"60 bpm, clock left alone", 1'000'000, false, 2000ms, 120.0, true},
        {"a zero tempo changes nothing", 0, true, 1000ms, 120.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one clock, and the second leaves it at 60 bpm.
        clock->setBpm(120.0);
        std::vector<MIDIFileEvent> events;
        if (c.tempo) events.push_back(event(0, 0, K::Tempo{*c.tempo}));
        events.push_back(event(0, 0, M::noteOn(0, 60, 1)));
        events.push_back(event(2, 0, M::noteOff(0, 60, 0)));
        MIDIFilePlayer player(oneTrack(events), rig.engine, clock, c.applyTempoMap);
        Heard notes, metas;
        player.play(notes.handler(), metas.metaHandler());
        waitForRoutineAsleep();
        EXPECT_EQ(notes.count(), 1u);
        // Stops one millisecond short. The count is read once the routine sleeps again, so
        // whatever it would do at that time is already done.
        advance(c.due - 1ms);
        waitForRoutineAsleep();
        EXPECT_EQ(notes.count(), 1u) << "dispatched early";
        advance(1ms);
        ASSERT_TRUE(reaches(player, BrellinRoutine::State::stopped));
        EXPECT_EQ(notes.kinds(), (std::vector<MIDIFileEventKind>{M::noteOn(0, 60, 1), M::noteOff(0, 60, 0)}));
        EXPECT_EQ(clock->bpm(), c.clockBpm);
        EXPECT_EQ(metas.count(), c.tempoToMetaHandler ? 1u : 0u);
    }
}

// The second play comes while the first routine still waits for beat 2.
TEST_F(MIDIFilePlayerTest, PlayAgainReplacesTheRoutineAndOnlyTheNewOneCallsHandlers) {
    const MIDIFile file = oneTrack({event(0, 0, M::noteOn(0, 60, 1)), event(2, 0, M::noteOff(0, 60, 0))});
    MIDIFilePlayer player(file, rig.engine, clock, false);
    Heard first, second;
    player.play(first.handler());
    waitForRoutineAsleep();
    EXPECT_EQ(player.state(), BrellinRoutine::State::running);
    player.play(second.handler());
    waitForRoutineAsleep();
    // Two beats at the default 120 bpm. The clock has not moved since the first play, so the first
    // routine's note-off would fall due now as well, had it survived.
    advance(1s);
    ASSERT_TRUE(reaches(player, BrellinRoutine::State::stopped));
    EXPECT_EQ(first.kinds(), std::vector<MIDIFileEventKind>{M::noteOn(0, 60, 1)});
    EXPECT_EQ(second.kinds(), (std::vector<MIDIFileEventKind>{M::noteOn(0, 60, 1), M::noteOff(0, 60, 0)}));
}

TEST_F(MIDIFilePlayerTest, StateIsIdleThenRunningThenIdleAfterResetOrStoppedAfterStop) {
    // Beat 4 is two seconds off and the clock stays put, so the handler is not reached and the
    // count at the end is 0.
    MIDIFilePlayer player(oneTrack({event(4, 0, M::noteOn(0, 60, 1))}), rig.engine, clock, false);
    EXPECT_EQ(player.state(), BrellinRoutine::State::idle);
    // Before any play there is nothing to end: both calls must leave the state idle, and stop must
    // not turn it into stopped.
    player.reset();
    player.stop();
    EXPECT_EQ(player.state(), BrellinRoutine::State::idle);
    Heard heard;
    player.play(heard.handler());
    waitForRoutineAsleep();
    EXPECT_EQ(player.state(), BrellinRoutine::State::running);
    player.reset();
    // Read straight after reset, without polling, whereas stopped is given time to arrive after
    // stop.
    EXPECT_EQ(player.state(), BrellinRoutine::State::idle);
    player.play(heard.handler());
    waitForRoutineAsleep();
    player.stop();
    EXPECT_TRUE(reaches(player, BrellinRoutine::State::stopped));
    EXPECT_EQ(heard.count(), 0u);
}

// The handler runs on the old routine's own thread, so a play that waited there for that routine
// to finish would never return.
TEST_F(MIDIFilePlayerTest, PlayFromAHandlerRestartsWithoutWaitingForItself) {
    const MIDIFile file = oneTrack({event(0, 0, M::noteOn(0, 60, 1)), event(0, 0, M::noteOn(0, 62, 1)),
                                    event(0, 0, M::noteOn(0, 64, 1))});
    MIDIFilePlayer player(file, rig.engine, clock, false);
    Heard heard;
    std::atomic<bool> restarted{false};
    player.play([&](const MIDIMessage& message) {
        heard.add(message);
        // The exchange lets one call restart and no more. The new routine gets the plain handler,
        // and the message is recorded before the restart, so it comes first in the list.
        if (!restarted.exchange(true)) player.play(heard.handler());
    });
    // Four calls are due: one from the old routine, then the file's three notes from the new one.
    // If they do not come, the loop ends at the bound and the size check reports it.
    const auto until = std::chrono::steady_clock::now() + hang;
    while (heard.count() < 4 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(reaches(player, BrellinRoutine::State::stopped));
    const std::vector<Heard::Call> calls = heard.calls();
    ASSERT_EQ(calls.size(), 4u) << "the old routine went on, or the new one did not play the file";
    EXPECT_EQ(calls[0].kind, K(M::noteOn(0, 60, 1)));
    // Calls 1 to 3 match events 0 to 2, since the new routine starts the file from its beginning.
    for (std::size_t k = 1; k < 4; ++k) {
        EXPECT_NE(calls[k].thread, calls[0].thread) << "the old routine called a handler after the restart";
        EXPECT_EQ(calls[k].kind, file.tracks[0].events[k - 1].kind);
    }
}

TEST_F(MIDIFilePlayerTest, ResetOrStopFromAHandlerEndsPlaybackBeforeTheNextCall) {
    const MIDIFile file = oneTrack({event(0, 0, M::noteOn(0, 60, 1)), event(0, 0, M::noteOn(0, 62, 1)),
                                    event(0, 0, M::noteOn(0, 64, 1)), event(1, 0, M::noteOff(0, 60, 0))});
    for (const bool useReset : {true, false}) {
        SCOPED_TRACE(useReset ? "reset" : "stop");
        MIDIFilePlayer player(file, rig.engine, clock, false);
        Heard heard;
        player.play([&](const MIDIMessage& message) {
            heard.add(message);
            // The third note is also on beat 0, so no sleep lies between it and this call: the
            // player has to notice the end between two calls, not just when it wakes. The add
            // above has released its lock, so count can take it.
            if (heard.count() == 2) useReset ? player.reset() : player.stop();
        });
        // Here reset ends in stopped too, unlike a reset from outside, which shows idle. Had
        // playback gone on, the routine would be waiting for beat 1 on a clock that nobody moves,
        // and this would time out.
        ASSERT_TRUE(reaches(player, BrellinRoutine::State::stopped));
        EXPECT_EQ(heard.kinds(), (std::vector<MIDIFileEventKind>{M::noteOn(0, 60, 1), M::noteOn(0, 62, 1)}));
    }
}

}  // namespace
}  // namespace fuzzmoor::test
