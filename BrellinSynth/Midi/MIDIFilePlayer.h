#pragma once
// Plays a MIDIFile on a routine thread of an engine: the events in beat order,
// every channel message to a handler, every other event to an optional second
// handler. It sends nothing anywhere by itself; what happens to a message is
// the handler's business (send it out through the engine's MIDI client, say).
//
// Timing: a file's beat lasts as its tempo events say; a file without them
// plays at 120 bpm, the format's default. With applyTempoMap the tempo events
// also set `clock`, for whatever follows that clock, and are not handed on.
//
// Any thread may call it, the handlers included: called from a handler,
// play(), reset() and stop() only ask the running routine to end (its thread
// is the caller's), and no handler call comes from a routine once it has been
// asked to end. Destroying the player stops its playback.
#include "BrellinSynth/Midi/MIDIFile.h"
#include "BrellinSynth/Sequencing/BrellinRoutine.h"

#include <functional>
#include <memory>
#include <mutex>

namespace brellin {

class BrellinClock;
class SynthesisEngine;

class MIDIFilePlayer {
public:
    using Handler = std::function<void(const MIDIMessage&)>;
    using MetaHandler = std::function<void(const MIDIFileEventKind&)>;

    MIDIFilePlayer(MIDIFile file, std::shared_ptr<SynthesisEngine> engine, std::shared_ptr<BrellinClock> clock,
                   bool applyTempoMap);
    MIDIFilePlayer(const MIDIFilePlayer&) = delete;
    MIDIFilePlayer& operator=(const MIDIFilePlayer&) = delete;

    /// Plays from the start on a new routine, after ending the one before
    /// (and waiting for it, unless called from it). Returns at once.
    void play(Handler handler, MetaHandler metaHandler = {});
    /// Stops playback and waits for the routine's thread (from a handler it
    /// only asks it to stop); the routine is then idle.
    void reset();
    /// Asks playback to stop; returns at once.
    void stop();
    /// The current routine's state; idle before any play.
    BrellinRoutine::State state() const;

    const MIDIFile& file() const { return _file; }
    bool applyTempoMap() const { return _applyTempoMap; }

private:
    std::shared_ptr<BrellinRoutine> current() const;

    const MIDIFile _file;
    const std::shared_ptr<BrellinClock> _clock;
    const bool _applyTempoMap;
    const std::shared_ptr<SynthesisEngine> _engine;

    // Guards only the reference; never held while a routine stops or is waited for.
    mutable std::mutex _mutex;
    std::shared_ptr<BrellinRoutine> _routine;
};

}  // namespace brellin
