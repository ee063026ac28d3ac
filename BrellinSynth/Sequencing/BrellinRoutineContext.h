#pragma once
// What a routine's body receives: its own time on the engine's clock (pauses
// left out), the waits that pace it and the way to reach the main thread.
// Made afresh by every start and used only on that body's thread. Waits are
// measured from the previous wait's deadline, not from the moment the body
// woke, so time the body spends between waits does not add up as drift.
#include "BrellinSynth/Messaging/MainActorMutationBridge.h"
#include "Platform/Clock.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace brellin {

class ParameterNode;
class RoutineControl;
class SynthesisEngine;
class Synthesizer;

class BrellinRoutineContext {
public:
    BrellinRoutineContext(std::shared_ptr<SynthesisEngine> engine, std::shared_ptr<RoutineControl> control);
    BrellinRoutineContext(const BrellinRoutineContext&) = delete;
    BrellinRoutineContext& operator=(const BrellinRoutineContext&) = delete;

    SynthesisEngine& engine() const { return *_engine; }
    RoutineControl& control() const { return *_control; }

    /// Seconds since the start, paused time left out.
    double now() const;
    /// Beats since the start at this context's tempo, continuous across tempo changes.
    double currentBeat() const;
    /// Engine samples since the start, paused samples left out; never negative.
    std::int64_t elapsedSamples() const;
    /// Seconds of `elapsedSamples` at the engine's sample rate.
    double elapsedSeconds() const;
    /// Beats on the sample account, continuous across tempo changes.
    double elapsedBeats() const;
    /// Samples since the engine last started (pauses of this body included).
    std::int64_t engineSamples() const;
    double engineNow() const;
    /// Time spent paused, in seconds and in engine samples.
    double pausedSeconds() const { return _pauseAccumulated; }
    std::int64_t pausedSamples() const { return _pauseAccumulatedSamples; }

    double tempo() const { return _tempo; }
    /// Beats per minute above 0; rebases the beat count so it does not jump.
    void setTempo(double bpm);

    /// Throws `BrellinRoutineError::stopped()` when a stop has been requested.
    void checkStopped() const;
    /// Holds while the routine is paused, counting the time as paused; throws
    /// `stopped` when a stop comes meanwhile.
    void holdWhilePaused();

    /// Sleeps `seconds` past the previous wait's deadline (a pause stretches it).
    void wait(double seconds);
    void waitBeats(double beats) { wait(beats * 60.0 / _tempo); }
    /// Waits until the engine's sample clock reaches `sampleTime`.
    void waitUntilSampleTime(std::int64_t sampleTime);

    /// Writes the node's value at once (the audio thread takes it up).
    void set(ParameterNode& node, double value);
    /// Glides the node's value to `target` in steps of about 10 ms paced by
    /// the waits; a stop ends it at the last written value.
    void ramp(ParameterNode& node, double target, double seconds);
    void rampBeats(ParameterNode& node, double target, double beats) { ramp(node, target, beats * 60.0 / _tempo); }

    // Engine changes: each returns at once and is carried out on the main
    // thread; a failure is logged there and the body is not told.

    /// At the engine's time when the main thread gets to it.
    void add(std::shared_ptr<Synthesizer> synth);
    void schedule(std::shared_ptr<Synthesizer> synth, std::int64_t sampleTime);
    void scheduleAfter(std::shared_ptr<Synthesizer> synth, double seconds);
    /// The beats are turned into seconds at this call's tempo.
    void scheduleAfterBeats(std::shared_ptr<Synthesizer> synth, double beats);
    void remove(std::shared_ptr<Synthesizer> synth);
    void remove(std::shared_ptr<Synthesizer> synth, std::int64_t sampleTime);
    /// The beats are turned into seconds at this call's tempo; the sample time
    /// is counted from the engine's time when the main thread gets to it.
    void removeAfterBeats(std::shared_ptr<Synthesizer> synth, double beats);

    /// Runs `work` on the main thread and returns its value or rethrows its
    /// error; the body's thread blocks meanwhile.
    template <typename Work>
    decltype(auto) onMain(Work&& work) {
        return MainActorMutationBridge::run(std::forward<Work>(work));
    }

private:
    double clockSeconds() const;
    std::int64_t engineTime() const;
    /// Waits while paused and books the paused time; returns the wall seconds spent.
    double holdAndAccount();
    double sleepUntil(double deadline);

    std::shared_ptr<SynthesisEngine> _engine;
    std::shared_ptr<RoutineControl> _control;
    std::shared_ptr<platform::MonotonicClock> _clock;
    double _tempo = 120.0;
    double _startTime;
    double _pauseAccumulated = 0.0;
    double _beatOffset = 0.0;
    double _tempoChangeTime = 0.0;
    double _nextWakeTime;
    std::int64_t _startSampleTime;
    std::int64_t _pauseAccumulatedSamples = 0;
    double _sampleBeatOffset = 0.0;
    std::int64_t _sampleTempoChangeSamples = 0;
};

}  // namespace brellin
