#pragma once
// Plays a score in real time on an engine's routine thread: the score's
// events in beat order, or the note-on and note-off messages made from them,
// each handed to a handler when its beat comes. It makes no sound itself.
//
// Timing: the waits follow the score's tempo when asked to apply it (and the
// clock is then set to it), else the clock's tempo at the start. Tempo changes
// inside the score play no part: the lowering leaves them out.
//
// Any thread may call it, a handler included: from a handler, play and stop
// only ask the running routine to end (its thread is the caller's) and never
// wait for it. Overlapping calls leave exactly one playback, the latest
// start's, or none after a stop. Releasing the player does not stop a
// playback: the routine keeps what it plays until its body ends.
#include "BrellinSynth/Midi/MIDIMessage.h"
#include "BrellinSynth/Score/Model/Score.h"
#include "BrellinSynth/Sequencing/BrellinRoutine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace brellin {

class BrellinClock;
class SynthesisEngine;

class ScorePlayer {
public:
    /// One MIDI message due at a beat (quarter notes from the score's start).
    struct MIDIBeatEntry {
        double beat;
        MIDIMessage message;
        friend bool operator==(const MIDIBeatEntry&, const MIDIBeatEntry&) = default;
    };
    using EventHandler = std::function<void(const ScoreEvent&)>;
    using MIDIHandler = std::function<void(const MIDIMessage&)>;

    ScorePlayer(Score score, std::shared_ptr<SynthesisEngine> engine, std::shared_ptr<BrellinClock> clock);
    ScorePlayer(const ScorePlayer&) = delete;
    ScorePlayer& operator=(const ScorePlayer&) = delete;
    ~ScorePlayer();

    /// Plays from the start on a new routine, after ending any earlier one.
    void play(bool applyScoreTempo, EventHandler handler);
    void playMIDI(bool applyScoreTempo, MIDIHandler handler);
    /// Ends playback and waits for its thread (from a handler it only asks it
    /// to end); the state is then idle.
    void stop();
    /// idle without a playback, else its routine's state.
    BrellinRoutine::State state() const;
    /// Asks the playback to end at its next wait without waiting or
    /// forgetting it: the state then becomes stopped.
    void signalRoutine();

    const Score& score() const { return _score; }
    const std::shared_ptr<BrellinClock>& clock() const { return _clock; }

    /// The note-on at each event's beat and the note-off at its gated end,
    /// sorted stably by beat with note-offs, then note-ons, then anything
    /// else; events without a MIDI note are left out.
    static std::vector<MIDIBeatEntry> midiEntries(const std::vector<ScoreEvent>& events);

private:
    template <class Entry, class Handler>
    void start(bool applyScoreTempo, std::vector<Entry> entries, Handler handler);
    /// Ends every routine this player started, except the caller's own thread's.
    void endStarted();

    const Score _score;
    const std::shared_ptr<SynthesisEngine> _engine;
    const std::shared_ptr<BrellinClock> _clock;
    /// Tells this player's routine threads apart from every other thread (an
    /// address could be a later player's).
    const std::uint64_t _identity;

    // Guards the fields below; never held while a routine is waited for.
    mutable std::mutex _mutex;
    std::shared_ptr<BrellinRoutine> _routine;
    /// Bumped by every start and stop: a start whose number is no longer the
    /// latest never runs.
    std::uint64_t _generation = 0;
    /// Started routines whose threads may still run.
    std::vector<std::shared_ptr<BrellinRoutine>> _started;
};

}  // namespace brellin
