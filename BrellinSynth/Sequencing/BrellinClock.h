#pragma once
// Musical time on top of an engine's sample clock. The clock never ticks by
// itself: every read converts the engine's current sample time into a beat
// position at the current tempo, and a tempo change rebases the clock at the
// sample time it happens, so the beat position never jumps, only its rate
// changes. Any thread may use a clock; each operation holds the clock's lock
// for a few arithmetic steps and never calls out while holding it. The render
// thread never takes the lock.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace brellin {

class SynthesisEngine;

class BrellinClock {
public:
    /// The tempo state; a beat position at engine sample time t is
    /// beatOffset + bpm * ((t - tempoChangeSample) / sampleRate) / 60.
    struct State {
        double bpm;                     // always finite and > 0
        double beatOffset;              // beat position at the last tempo change
        std::int64_t tempoChangeSample; // engine sample time of that change (or of creation)
    };

    /// Starts at beat 0 at the engine's current sample time. Throws
    /// BrellinClockError when `bpm` is not finite or not > 0.
    BrellinClock(std::shared_ptr<SynthesisEngine> engine, double bpm);
    BrellinClock(const BrellinClock&) = delete;
    BrellinClock& operator=(const BrellinClock&) = delete;

    const std::shared_ptr<SynthesisEngine>& engine() const { return _engine; }
    /// The engine's sample time when the clock was created.
    std::int64_t epoch() const { return _epoch; }

    double bpm() const;
    /// Rebases at the engine's current sample time, then takes the new tempo.
    /// A tempo that is not finite or not > 0 is ignored (a damaged estimate
    /// must not stop the beat): the clock keeps its tempo.
    void setBpm(double bpm);
    /// Read, change, write back as one step: `change` gets the current tempo
    /// and returns the new one, which is applied only if no other change came
    /// in between (else `change` runs again on the newer tempo). `change` runs
    /// outside the lock, so it may be called more than once.
    template <typename Change>
    void modifyBpm(Change&& change) {
        for (;;) {
            const double before = bpm();
            if (applyBpmIfUnchanged(before, change(before))) return;
        }
    }

    /// A consistent copy of the tempo state.
    State state() const;

    /// The beat position at the engine's current sample time. Never decreases
    /// while the engine's sample clock runs forward, across tempo changes too.
    double currentBeat() const;
    /// The engine sample time at which beat position `beats` falls at the
    /// current tempo, rounded to the nearest sample (halves away from zero).
    /// Results beyond the 64-bit sample clock saturate; a NaN position gives 0.
    std::int64_t sampleTime(double beats) const;
    /// The sample time of the first whole beat strictly after `after` (after
    /// the current beat when absent), as sampleTime() gives it.
    std::int64_t nextBeat(std::optional<double> after = std::nullopt) const;

private:
    /// Applies `bpm` if the tempo still is `expected`; true when nothing needs
    /// retrying (applied, or ignored as invalid).
    bool applyBpmIfUnchanged(double expected, double bpm);
    void rebaseLocked(double bpm, std::int64_t now);
    double beatAtLocked(std::int64_t now, double sampleRate) const;
    std::int64_t sampleTimeLocked(double beats, double sampleRate) const;

    std::shared_ptr<SynthesisEngine> _engine;
    std::int64_t _epoch;
    mutable std::mutex _mutex;
    State _state;
};

}  // namespace brellin
