#pragma once
// Makes a tempo clock follow an external MIDI clock. Feed it the messages of
// a MIDI input (from a MIDI client's handler, say): every timing clock is
// stamped with the engine's sample time, the tempo is estimated from the mean
// spacing of the latest clocks (24 to the quarter note), kept inside a tempo
// range, and handed to the clock once it has moved by more than 0.01 bpm.
// Start, continue and stop begin a fresh estimate; after a stop, clocks are
// ignored until the next start or continue.
//
// Stamps come from the engine's sample clock, which moves once per render
// block: two clocks that arrive within one block read the same time, so the
// estimate is as fine as the engine's block.
//
// Any thread may call it. One short lock guards the state; the clock's tempo
// is set after that lock is released, so the follower's lock and the clock's
// are never held together. A tick does not allocate: the history's room is
// made at construction.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace brellin {

class BrellinClock;
class MIDIMessage;
class SynthesisEngine;

class MIDIClockFollower {
public:
    /// The sample time a clock message is stamped with.
    using TimeProvider = std::function<std::int64_t()>;

    /// How the estimate is made; every field must be given.
    struct Options {
        /// Clock intervals averaged; at least 2.
        int smoothingWindowTicks;
        /// The tempo range the estimate is kept in: 0 < minBPM <= maxBPM.
        double minBPM;
        double maxBPM;
    };

    static constexpr double ticksPerQuarterNote = 24.0;
    static constexpr double secondsPerMinute = 60.0;
    static constexpr double bpmUpdateEpsilon = 0.01;

    /// Follows on `clock`, stamping with `engine`'s sample time at its sample
    /// rate (read once, here). Options out of range stop the program.
    MIDIClockFollower(std::shared_ptr<SynthesisEngine> engine, std::shared_ptr<BrellinClock> clock, Options options);
    /// As above with the stamps taken from `timeProvider`, in samples at
    /// `sampleRate`: for callers whose time comes from elsewhere.
    MIDIClockFollower(TimeProvider timeProvider, double sampleRate, std::shared_ptr<BrellinClock> clock,
                      Options options);
    MIDIClockFollower(const MIDIClockFollower&) = delete;
    MIDIClockFollower& operator=(const MIDIClockFollower&) = delete;

    /// Takes one message: clock, start, continue and stop; every other kind
    /// is ignored.
    void handle(const MIDIMessage& message);
    /// Forgets the history and the estimate, and leaves running or stopped
    /// as it was.
    void reset();

    /// The latest estimate, clamped to the range; 0 while there is none.
    double estimatedBPM() const;
    /// Whether clock messages are counted (false after a stop).
    bool isRunning() const;
    /// The stamps the estimate is made from, oldest first (a copy).
    std::vector<std::int64_t> tickHistory() const;

    const std::shared_ptr<BrellinClock>& clock() const { return _clock; }
    double sampleRate() const { return _sampleRate; }
    int smoothingWindowTicks() const { return _options.smoothingWindowTicks; }
    double minBPM() const { return _options.minBPM; }
    double maxBPM() const { return _options.maxBPM; }

private:
    void tick();
    void restart(bool running);
    void clearLocked();

    std::shared_ptr<BrellinClock> _clock;
    double _sampleRate;
    Options _options;
    TimeProvider _timeProvider;

    mutable std::mutex _mutex;
    // The history is a ring over storage made once: `_historyCount` stamps,
    // the oldest at `_historyStart`, at most smoothingWindowTicks + 1.
    std::vector<std::int64_t> _history;
    std::size_t _historyStart = 0;
    std::size_t _historyCount = 0;
    double _estimatedBPM = 0.0;
    bool _isRunning = true;
    double _lastPushedBPM = 0.0;
};

}  // namespace brellin
