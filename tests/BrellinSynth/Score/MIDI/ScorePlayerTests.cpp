// The score player on the engine rig's manual clock: what the MIDI entries
// are, when each goes out, the tempo the waits follow, and starts and stops
// from any thread, handlers included, that never hang or leave a playback
// nobody can stop.
#include "BrellinSynth/Score/MIDI/ScorePlayer.h"

#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "tests/BrellinSynth/Score/MIDI/ScoreMIDITestScores.h"
#include "tests/BrellinSynth/Score/Model/ShortScore.h"
#include "tests/support/EngineTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace brellin;
using namespace brellin::scoretest;
using namespace std::chrono_literals;

namespace fuzzmoor::test {
namespace {

using Entry = ScorePlayer::MIDIBeatEntry;
using M = MIDIMessage;

// Only a hang runs into it.
constexpr auto hang = 10s;

/// Every handler call: when (on the manual clock), on which thread, and what.
template <class Item>
class Calls {
public:
    struct Call {
        std::chrono::nanoseconds at;
        std::thread::id thread;
        Item item;
    };
    explicit Calls(const platform::ManualClock& clock) : _clock(clock) {}

    // The function keeps a pointer to this recorder, so the recorder has to outlive each playback
    // it is handed to. Releasing the player is not enough, as a playback runs on without it.
    std::function<void(const Item&)> handler() {
        return [this](const Item& item) { add(item); };
    }
    // Called on the routine's thread while the test reads from its own. The time is taken under
    // the lock, so the order of the list is also the order of the times.
    void add(const Item& item) {
        std::lock_guard lock(_mutex);
        _calls.push_back({_clock.now(), std::this_thread::get_id(), item});
    }
    std::vector<Call> calls() const {
        std::lock_guard lock(_mutex);
        return _calls;
    }
    // Works on the copy from calls() and takes no lock itself; locking here as well would lock a
    // non-recursive mutex twice on one thread.
    std::vector<Item> items() const {
        std::vector<Item> out;
        for (const Call& c : calls()) out.push_back(c.item);
        return out;
    }
    std::size_t count() const {
        std::lock_guard lock(_mutex);
        return _calls.size();
    }

private:
    const platform::ManualClock& _clock;
    mutable std::mutex _mutex;
    std::vector<Call> _calls;
};

/// Whether `done` came true within the hang bound.
template <class Done>
bool within(Done&& done) {
    // Real time, not the manual clock, which stands still while the test waits and would never
    // reach the bound.
    const auto until = std::chrono::steady_clock::now() + hang;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A playback that runs out or is signalled ends as stopped. The state is idle before the first
// play and after stop(), so waiting for stopped shows that the routine ended without a stop()
// call.
bool reaches(const ScorePlayer& player, BrellinRoutine::State state) {
    return within([&] { return player.state() == state; });
}

// Rounds to the nearest nanosecond instead of cutting off: a third of a half second becomes
// 166,666,667 ns.
std::chrono::nanoseconds secondsToNanos(double seconds) {
    return std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(seconds * 1e9)));
}

class ScorePlayerTest : public ::testing::Test {
protected:
    /// The engine's two serial queues sleep on its clock whenever idle: a
    /// third sleeper is the routine, waiting for its next entry.
    void waitForRoutineAsleep() { clock().waitForSleepers(3); }
    platform::ManualClock& clock() { return rig.main.clock(); }
    /// Moves the clock to each time in turn once the routine sleeps, the way
    /// a playback's deadlines come.
    void moveThrough(const std::vector<std::chrono::nanoseconds>& deadlines) {
        for (const auto deadline : deadlines) {
            // The clock may move only once the routine is waiting. Moved earlier, it would already
            // show the later time while messages of the earlier beat were still going out, and
            // they would be recorded late. Nothing waits after the last step, since the routine
            // may have ended by then.
            waitForRoutineAsleep();
            clock().set(deadline);
        }
    }

    // Declared before the tempo clock, whose initializer uses the rig's engine, and so also
    // destroyed after it.
    EngineRig rig;
    // 90 bpm is the tempo of none of the scores played here, so a test can tell whether a score's
    // own tempo was applied.
    std::shared_ptr<BrellinClock> tempoClock = std::make_shared<BrellinClock>(rig.engine, 90.0);
};

// Each row: the entries made from one event list.
TEST(ScorePlayerEntriesTest, EventsBecomeNoteOnsAndGatedNoteOffsSortedOffsFirst) {
    const auto ev = [](double beat, double duration, Pitch pitch, double velocity = 0.5, int channel = 0,
                       Articulation articulation = Articulation::normal) {
        return ScoreEvent{beat, duration, pitch, velocity, 0, articulation, channel};
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<ScoreEvent> events;
        std::vector<Entry> entries;
    };
    // Entries are sorted by beat, with note-offs before note-ons on equal beats and otherwise in
    // the order of the events. Velocity is scaled by 127 and rounded, so 0.5 gives 63.5 and then
    // 64, and 0.003 gives 0.381 and then 0. In the last row B in octave -2 would be note -1, just
    // below the range, while A in octave 4 is 69.
    const Case cases[] = {
        {"a staccato quarter: on at 0, off at 0.5",
         {ev(0, 1, Pitch::midi(60), 1.0, 0, Articulation::staccato)},
         {{0, M::noteOn(0, 60, 127)}, {0.5, M::noteOff(0, 60, 0)}}},
        {"one note ending where the next on the same key starts: the off first",
         {ev(0, 1, Pitch::midi(60)), ev(1, 1, Pitch::midi(60))},
         {{0, M::noteOn(0, 60, 64)}, {1, M::noteOff(0, 60, 0)}, {1, M::noteOn(0, 60, 64)}, {2, M::noteOff(0, 60, 0)}}},
        {"velocities: 1.2 is 127, 0.5 rounds up to 64, 0.003 and NaN send 0",
         {ev(0, 1, Pitch::midi(60), 1.2), ev(1, 1, Pitch::midi(61), 0.003), ev(2, 1, Pitch::midi(62), nan)},
         {{0, M::noteOn(0, 60, 127)}, {1, M::noteOff(0, 60, 0)}, {1, M::noteOn(0, 61, 0)}, {2, M::noteOff(0, 61, 0)},
          {2, M::noteOn(0, 62, 0)}, {3, M::noteOff(0, 62, 0)}}},
        {"channels are clamped to 0...15",
         {ev(0, 1, Pitch::midi(60), 0.5, 20), ev(0, 1, Pitch::midi(61), 0.5, -3)},
         {{0, M::noteOn(15, 60, 64)}, {0, M::noteOn(0, 61, 64)}, {1, M::noteOff(15, 60, 0)}, {1, M::noteOff(0, 61, 0)}}},
        {"pitches without a MIDI note give nothing",
         {ev(0, 1, Pitch::midi(200)), ev(0, 1, Pitch::freq(0)), ev(0, 1, Pitch::named(NoteName::bNatural, -2)),
          ev(0, 1, Pitch::noPitch), ev(0, 1, Pitch::named(NoteName::aNatural, 4))},
         {{0, M::noteOn(0, 69, 64)}, {1, M::noteOff(0, 69, 0)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScorePlayer::midiEntries(c.events), c.entries);
    }
}

// Each row: the score's tempo, whether to apply it, the clock's tempo before,
// the seconds a beat then lasts and the clock's tempo afterwards.
TEST_F(ScorePlayerTest, EveryMessageOfTheShortScoreComesOnItsBeatAtTheTempoChosen) {
    struct Case {
        const char* name;
        double scoreBpm;
        bool applyScoreTempo;
        double clockBefore;
        double secondsPerBeat;
        double clockAfter;
    };
    const Case cases[] = {
        {"the score's 120 bpm, applied to the clock", 120.0, true, 90.0, 0.5, 120.0},
        {"a 60-bpm score plays at 60", 60.0, true, 90.0, 1.0, 60.0},
        {"not applied: the clock's tempo", 120.0, false, 60.0, 1.0, 60.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one tempo clock, and the row before may have left the score's tempo on
        // it.
        tempoClock->setBpm(c.clockBefore);
        Score score = scoretest::shortScore();
        score.bpm = c.scoreBpm;
        const std::vector<Entry> entries = ScorePlayer::midiEntries(score.lowerToEvents());
        // 17 notes, 14 in the melody and 3 in the bass, with an on and an off each.
        ASSERT_EQ(entries.size(), 34u);
        // The manual clock runs on from row to row, so due times count from here and not from
        // zero.
        const std::chrono::nanoseconds start = clock().now();
        std::vector<std::chrono::nanoseconds> deadlines;
        for (const Entry& e : entries) {
            const auto at = start + secondsToNanos(e.beat * c.secondsPerBeat);
            // Entries on beat 0 go out without a wait, and entries on one beat share a single
            // wake-up. The list is sorted, so comparing with the last deadline finds each repeat.
            // A repeat of the final deadline would make moveThrough wait for a routine that has
            // already ended.
            if (e.beat > 0 && (deadlines.empty() || deadlines.back() != at)) deadlines.push_back(at);
        }

        ScorePlayer player(score, rig.engine, tempoClock);
        Calls<MIDIMessage> heard(clock());
        player.playMIDI(c.applyScoreTempo, heard.handler());
        moveThrough(deadlines);
        ASSERT_TRUE(reaches(player, BrellinRoutine::State::stopped));

        const auto calls = heard.calls();
        ASSERT_EQ(calls.size(), entries.size());
        for (std::size_t k = 0; k < calls.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(calls[k].item, entries[k].message);
            const auto due = start + secondsToNanos(entries[k].beat * c.secondsPerBeat);
            // Triplet beats fall on no whole nanosecond, so a small rounding difference is
            // allowed.
            EXPECT_LE(std::chrono::abs(calls[k].at - due), 1us);
        }
        EXPECT_EQ(tempoClock->bpm(), c.clockAfter);
    }
}

TEST_F(ScorePlayerTest, PlayHandsOnEveryEventAndEqualBeatsGoOutBackToBack) {
    const Score score = onePartScore({ScoreElement::makeChord({Pitch::midi(60), Pitch::noPitch, Pitch::midi(67)},
                                                              NoteDuration::quarter),
                                      plainNote(Pitch::midi(72), NoteDuration::quarter)});
    ScorePlayer player(score, rig.engine, tempoClock);
    Calls<ScoreEvent> heard(clock());
    player.play(true, heard.handler());
    // Asleep again means that everything due on beat 0 has been handed on, so the count can be
    // read without polling.
    waitForRoutineAsleep();
    EXPECT_EQ(heard.count(), 3u) << "the chord's three events, no-pitch included, come at once";
    // At the score's 120 bpm the next beat is 500 ms away. At the 90 bpm the clock started with it
    // would be about 667 ms, so the last millisecond below also proves the tempo.
    clock().advance(499ms);
    waitForRoutineAsleep();
    EXPECT_EQ(heard.count(), 3u) << "early";
    clock().advance(1ms);
    ASSERT_TRUE(reaches(player, BrellinRoutine::State::stopped));
    EXPECT_EQ(heard.items(), score.lowerToEvents());
}

// With no entries there is nothing to wait for: the routine ends without the clock being moved,
// yet the tempo is still set.
TEST_F(ScorePlayerTest, AnEmptyScoreAppliesItsTempoAndStops) {
    ScorePlayer player(Score::fromParts({.bpm = 75.0}), rig.engine, tempoClock);
    Calls<MIDIMessage> heard(clock());
    player.playMIDI(true, heard.handler());
    ASSERT_TRUE(reaches(player, BrellinRoutine::State::stopped));
    EXPECT_EQ(tempoClock->bpm(), 75.0);
    EXPECT_EQ(heard.count(), 0u);
}

TEST_F(ScorePlayerTest, StopSignalAndASecondPlayLeaveTheRightState) {
    const Score score = onePartScore({plainNote(Pitch::midi(60), NoteDuration::quarter),
                                      plainNote(Pitch::midi(62), NoteDuration::quarter)});
    ScorePlayer player(score, rig.engine, tempoClock);
    // Nothing playing: stop returns at once.
    player.stop();
    EXPECT_EQ(player.state(), BrellinRoutine::State::idle);

    // Separate recorders show which playback made a call.
    Calls<MIDIMessage> first(clock()), second(clock());
    player.playMIDI(true, first.handler());
    waitForRoutineAsleep();
    EXPECT_EQ(player.state(), BrellinRoutine::State::running);
    // The first routine has ended completely before the second starts afresh.
    player.playMIDI(true, second.handler());
    waitForRoutineAsleep();
    clock().advance(500ms);
    waitForRoutineAsleep();
    // Both playbacks started at the same clock time, so a first routine still alive would also
    // have sent its note-off and second note at 500 ms. It has only the note-on from before it was
    // replaced.
    EXPECT_EQ(first.items(), std::vector<MIDIMessage>{M::noteOn(0, 60, 76)});
    EXPECT_EQ(second.items(), (std::vector<MIDIMessage>{M::noteOn(0, 60, 76), M::noteOff(0, 60, 0), M::noteOn(0, 62, 76)}));
    // (The two routines' ids may be one: an ended thread's id can come again.)
    std::set<std::thread::id> threads;
    for (const auto& c : first.calls()) threads.insert(c.thread);
    for (const auto& c : second.calls()) threads.insert(c.thread);
    EXPECT_FALSE(threads.contains(std::this_thread::get_id())) << "handlers run on the routine's thread";

    player.signalRoutine();
    ASSERT_TRUE(reaches(player, BrellinRoutine::State::stopped));
    // Far past the second note's end at 1000 ms, so the count stays at 3 only if the signal
    // dropped the note-off still to come.
    clock().advance(10s);
    EXPECT_EQ(second.count(), 3u) << "a handler call after the signal";
    player.stop();
    EXPECT_EQ(player.state(), BrellinRoutine::State::idle);
}

TEST_F(ScorePlayerTest, ReleasingThePlayerLeavesThePlaybackRunning) {
    // Declared outside the block because the playback goes on calling it after the player is gone.
    Calls<MIDIMessage> heard(clock());
    {
        ScorePlayer player(onePartScore({plainNote(Pitch::midi(60), NoteDuration::quarter)}), rig.engine, tempoClock);
        player.playMIDI(true, heard.handler());
        waitForRoutineAsleep();
    }
    clock().advance(500ms);
    ASSERT_TRUE(within([&] { return heard.count() == 2; }));
    // The sleeper count is back to the two queues. Waiting for it keeps the recorder and the rig
    // from being destroyed under a running playback.
    ASSERT_TRUE(within([&] { return clock().sleeperCount() == 2; })) << "the routine's thread did not end";
}

TEST_F(ScorePlayerTest, AHandlerThatPlaysOrStopsNeverWaitsForItself) {
    const Score score = onePartScore({plainNote(Pitch::midi(60), NoteDuration::quarter),
                                      plainNote(Pitch::midi(62), NoteDuration::quarter)});
    {
        SCOPED_TRACE("play at the last event starts again from the beginning");
        ScorePlayer player(score, rig.engine, tempoClock);
        Calls<MIDIMessage> heard(clock());
        std::atomic<int> restarts{0};
        // A named std::function, not a plain lambda, so that the handler can pass itself to
        // playMIDI again.
        std::function<void(const MIDIMessage&)> handler = [&](const MIDIMessage& message) {
            heard.add(message);
            // The counter moves only at the final note-off: it gives 0 the first time, which
            // restarts, and 1 the second time, which lets the playback end.
            if (message == M::noteOff(0, 62, 0) && restarts.fetch_add(1) == 0) player.playMIDI(true, handler);
        };
        player.playMIDI(true, handler);
        moveThrough({500ms, 1000ms});
        // Four messages from the first pass and the note-on that opens the second, which comes at
        // once at 1000 ms. The second pass then has its deadlines at 1500 and 2000 ms.
        ASSERT_TRUE(within([&] { return heard.count() == 5; })) << "no restart";
        moveThrough({1500ms, 2000ms});
        ASSERT_TRUE(reaches(player, BrellinRoutine::State::stopped));
        const auto items = heard.items();
        ASSERT_EQ(items.size(), 8u);
        EXPECT_TRUE(std::equal(items.begin(), items.begin() + 4, items.begin() + 4));
    }
    {
        SCOPED_TRACE("stop from a handler ends playback");
        ScorePlayer player(score, rig.engine, tempoClock);
        Calls<MIDIMessage> heard(clock());
        // Recorded once stop has returned: that it returns at all is the point.
        player.playMIDI(true, [&](const MIDIMessage& message) {
            // This runs on the routine's own thread, so a stop that waited for the routine to end
            // would wait for itself and the call below would never be recorded.
            player.stop();
            heard.add(message);
        });
        ASSERT_TRUE(within([&] { return heard.count() == 1; }));
        EXPECT_EQ(player.state(), BrellinRoutine::State::idle);
        clock().advance(10s);
        EXPECT_EQ(heard.count(), 1u);
    }
}

// Many threads starting and stopping at once: afterwards one stop ends
// everything, and no orphaned routine calls its handler again.
TEST_F(ScorePlayerTest, OverlappingPlaysAndStopsLeaveNoPlaybackBehind) {
    // The clock stands still while the threads run, so no playback gets past its note-on: each one
    // sleeps before its note-off until a stop or another play ends it.
    const Score score = onePartScore({plainNote(Pitch::midi(60), NoteDuration::quarter)});
    ScorePlayer player(score, rig.engine, tempoClock);
    Calls<MIDIMessage> heard(clock());
    std::atomic<bool> done{false};
    std::atomic<std::size_t> mostAsleep{0};
    std::thread watcher([&] {
        while (!done.load()) {
            const std::size_t asleep = clock().sleeperCount();
            std::size_t seen = mostAsleep.load();
            // Raises the maximum and never lowers it. A failed exchange loads the current value
            // into seen, and the loop then checks again whether this count is still higher.
            while (asleep > seen && !mostAsleep.compare_exchange_weak(seen, asleep)) {}
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < 200; ++k) {
                // About a third of the 1600 calls are stops. Adding the thread's number shifts the
                // pattern, so thread 0 stops at k = 0, 3, 6 and thread 1 at k = 2, 5, 8, and plays
                // meet stops from other threads.
                if ((k + t) % 3 == 0)
                    player.stop();
                else
                    player.playMIDI(false, heard.handler());
            }
        });
    // All threads are joined before the last stop, so no play can come after it and start a new
    // playback.
    for (std::thread& thread : threads) thread.join();
    player.stop();
    done = true;
    watcher.join();
    EXPECT_EQ(player.state(), BrellinRoutine::State::idle);
    EXPECT_EQ(clock().sleeperCount(), 2u) << "a routine thread outlived the last stop";
    const std::size_t before = heard.count();
    clock().advance(10s);
    clock().waitForSleepers(2);
    EXPECT_TRUE(within([&] { return clock().sleeperCount() == 2; }));
    EXPECT_EQ(heard.count(), before) << "an orphaned playback called its handler";
    // The two queues and at most one routine may sleep at once. A fourth sleeper would mean that a
    // play had started its routine before the earlier one had ended.
    EXPECT_LE(mostAsleep.load(), 3u) << "two routine threads were alive at once";
}

}  // namespace
}  // namespace fuzzmoor::test
