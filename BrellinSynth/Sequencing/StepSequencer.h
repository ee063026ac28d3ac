#pragma once
// A beat-clocked step sequencer for control code: a list of steps played in
// a loop on a task, timed against a tempo clock. Each call of a note callback
// is told the engine sample its note belongs to and comes `lookahead` seconds
// before that sample, so a callback that schedules there lands on it exactly.
// The step list, the callbacks and the lookahead can change while it plays;
// a change applies from the next step.
#include "BrellinSynth/Sequencing/BrellinTask.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace brellin {

class BrellinClock;
class BrellinRoutineContext;
class StepSequencer;
class SynthesisEngine;

namespace detail {

/// The waits a sequencer's body paces itself with: its routine context's
/// when it plays; a benchmark's stand-in that only counts them otherwise.
class SequencerPacing {
public:
    virtual ~SequencerPacing() = default;
    virtual std::int64_t engineTime() = 0;
    virtual double sampleRate() = 0;
    virtual void waitUntilSampleTime(std::int64_t sampleTime) = 0;
    virtual void wait(double seconds) = 0;
    virtual void holdWhilePaused() = 0;
};

/// The body's loop, `stepCount` steps long (negative: for ever), on the
/// caller's thread: the seam the benchmark measures the per-step work through.
void playSteps(StepSequencer& sequencer, BrellinRoutineContext& ctx, SequencerPacing& pacing, bool quantized,
               std::int64_t stepCount);

}  // namespace detail

inline constexpr double sequencerDefaultVelocity = 0.8;
inline constexpr double sequencerDefaultGate = 0.8;

struct SequencerStep {
    /// A negative pitch is a rest.
    int pitch = 60;
    /// Passed on to the callbacks only.
    double velocity = sequencerDefaultVelocity;
    /// The share of the duration before the note-off, held within 0...1.
    double gate = sequencerDefaultGate;
    /// 1 or more always plays, without a draw.
    double probability = 1.0;
    /// In beats.
    double duration = 1.0;
    /// Passed on to the callbacks only.
    std::map<std::string, double> parameterLocks{};

    static SequencerStep rest() { return SequencerStep{.pitch = -1}; }
};

class StepSequencer {
public:
    /// The step's index in the list, the step, the body's context and the
    /// engine sample time of the note-on or note-off.
    using Callback =
        std::function<void(int index, const SequencerStep& step, BrellinRoutineContext& ctx, std::int64_t sampleTime)>;

    StepSequencer(std::vector<SequencerStep> steps, std::shared_ptr<BrellinClock> clock);
    /// Stops a playing body; it ends at its next wait.
    ~StepSequencer();
    StepSequencer(const StepSequencer&) = delete;
    StepSequencer& operator=(const StepSequencer&) = delete;

    const std::shared_ptr<BrellinClock>& clock() const;

    std::vector<SequencerStep> steps() const;
    void setSteps(std::vector<SequencerStep> steps);
    Callback onNoteOn() const;
    void setOnNoteOn(Callback callback);
    Callback onNoteOff() const;
    void setOnNoteOff(Callback callback);

    /// Seconds before its sample that a callback is called (0.05 at first).
    /// Throws std::invalid_argument unless finite and >= 0.
    void setLookahead(double seconds);
    double lookahead() const;

    /// The index of the step last called for (or reached, for a rest).
    int currentStep() const;
    /// Calls made only after their sample had passed, since construction.
    std::int64_t lateCallCount() const;
    /// Idle without a task.
    BrellinTask::State state() const;

    /// Does nothing while a task plays or is paused. A quantised start lays
    /// the step grid from the next whole beat, else from the current beat.
    void start(std::shared_ptr<SynthesisEngine> engine, bool quantized = true);
    void pause();
    void resume();
    /// Returns at once; the body ends at its next wait.
    void stop();
    /// Stops the task and forgets it: the state reads idle and the step 0.
    /// Waits for the body's thread except when called from the body itself
    /// (a callback), which would wait for ever.
    void reset();
    /// Blocks until the body's thread of the last start has ended (a reset
    /// one included).
    void waitUntilEnded();

    struct Shared;

private:
    friend void detail::playSteps(StepSequencer&, BrellinRoutineContext&, detail::SequencerPacing&, bool,
                                  std::int64_t);

    std::shared_ptr<Shared> _shared;
};

}  // namespace brellin
