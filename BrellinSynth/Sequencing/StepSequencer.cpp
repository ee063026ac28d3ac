#include "BrellinSynth/Sequencing/StepSequencer.h"

#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Random/BrellinRandom.h"
#include "BrellinSynth/Random/SeedTicks.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "BrellinSynth/Sequencing/BrellinRoutineContext.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace brellin {

// What the body shares with the sequencer. The body holds it weakly until it
// begins, then strongly until it ends, so the sequencer may go first.
struct StepSequencer::Shared {
    explicit Shared(std::vector<SequencerStep> steps, std::shared_ptr<BrellinClock> clock)
        : clock(std::move(clock)), steps(std::move(steps)) {}

    const std::shared_ptr<BrellinClock> clock;

    mutable std::mutex lock;  // guards everything below up to the atomics
    std::vector<SequencerStep> steps;
    Callback onNoteOn;
    Callback onNoteOff;
    double lookahead = 0.05;
    std::shared_ptr<BrellinTask> task;
    // A task reset from its own body: kept until the next start, so that its
    // end can still be waited for.
    std::shared_ptr<BrellinTask> retired;

    std::atomic<int> currentStep{0};
    std::atomic<std::int64_t> lateCalls{0};
};

namespace {

/// The sample `seconds` before `sampleTime`, saturating.
std::int64_t earlier(std::int64_t sampleTime, double seconds, double sampleRate) {
    const double ahead = std::round(seconds * sampleRate);
    const double target = static_cast<double>(sampleTime) - ahead;
    if (target <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    if (ahead <= 0.0) return sampleTime;
    return sampleTime - static_cast<std::int64_t>(ahead);
}

/// Waits until the call for `sampleTime` is due; a sample that has already
/// passed is called for at once and counted late.
void waitForCall(StepSequencer::Shared& shared, BrellinRoutineContext& ctx, std::int64_t sampleTime,
                 double lookahead) {
    SynthesisEngine& engine = ctx.engine();
    if (engine.currentTime() > sampleTime) {
        shared.lateCalls.fetch_add(1);
        ctx.holdWhilePaused();
        return;
    }
    ctx.waitUntilSampleTime(earlier(sampleTime, lookahead, engine.sampleRate()));
}

void playLoop(StepSequencer::Shared& shared, BrellinRoutineContext& ctx, bool quantized) {
    BrellinClock& clock = *shared.clock;
    BrellinRandom random(seedTicks());
    // The grid starts on the whole beat a quantised start waits for, so the
    // first step is as exact as every later one.
    double beat = quantized ? std::floor(clock.currentBeat()) + 1.0 : clock.currentBeat();

    const auto snapshot = [&shared](std::vector<SequencerStep>& steps, double& lookahead) {
        std::lock_guard guard(shared.lock);
        steps = shared.steps;
        lookahead = shared.lookahead;
    };
    std::vector<SequencerStep> steps;
    double lookahead = 0.0;
    for (std::int64_t i = 0;; ++i) {
        snapshot(steps, lookahead);
        while (steps.empty()) {
            ctx.wait(0.1);
            beat = clock.currentBeat();
            snapshot(steps, lookahead);
        }
        const int index = static_cast<int>(i % static_cast<std::int64_t>(steps.size()));
        const SequencerStep& step = steps[static_cast<std::size_t>(index)];

        const std::int64_t onTime = clock.sampleTime(beat);
        waitForCall(shared, ctx, onTime, lookahead);
        shared.currentStep.store(index);

        bool plays = step.pitch >= 0;
        if (!(step.probability >= 1.0)) plays = step.probability > random.unit() && plays;
        if (plays) {
            StepSequencer::Callback onNoteOn;
            {
                std::lock_guard guard(shared.lock);
                onNoteOn = shared.onNoteOn;
            }
            if (onNoteOn) onNoteOn(index, step, ctx, onTime);
        }

        const double gate = std::isnan(step.gate) ? 1.0 : std::clamp(step.gate, 0.0, 1.0);
        // A note-off never comes before its note-on, whatever the duration.
        const double held = std::isnan(step.duration) ? 0.0 : std::max(step.duration, 0.0);
        const std::int64_t offTime = std::max(onTime, clock.sampleTime(beat + gate * held));
        waitForCall(shared, ctx, offTime, lookahead);
        if (plays) {
            StepSequencer::Callback onNoteOff;
            {
                std::lock_guard guard(shared.lock);
                onNoteOff = shared.onNoteOff;
            }
            if (onNoteOff) onNoteOff(index, step, ctx, offTime);
        }

        beat += std::isnan(step.duration) ? 0.001 : std::max(step.duration, 0.001);
    }
}

}  // namespace

StepSequencer::StepSequencer(std::vector<SequencerStep> steps, std::shared_ptr<BrellinClock> clock)
    : _shared(std::make_shared<Shared>(std::move(steps), std::move(clock))) {
    platform::precondition(_shared->clock != nullptr, "StepSequencer needs a clock");
}

StepSequencer::~StepSequencer() {
    std::shared_ptr<BrellinTask> task;
    {
        std::lock_guard guard(_shared->lock);
        task = std::move(_shared->task);
    }
    if (task) task->stop();
}

const std::shared_ptr<BrellinClock>& StepSequencer::clock() const { return _shared->clock; }

std::vector<SequencerStep> StepSequencer::steps() const {
    std::lock_guard guard(_shared->lock);
    return _shared->steps;
}

void StepSequencer::setSteps(std::vector<SequencerStep> steps) {
    std::lock_guard guard(_shared->lock);
    _shared->steps = std::move(steps);
}

StepSequencer::Callback StepSequencer::onNoteOn() const {
    std::lock_guard guard(_shared->lock);
    return _shared->onNoteOn;
}

void StepSequencer::setOnNoteOn(Callback callback) {
    std::lock_guard guard(_shared->lock);
    _shared->onNoteOn = std::move(callback);
}

StepSequencer::Callback StepSequencer::onNoteOff() const {
    std::lock_guard guard(_shared->lock);
    return _shared->onNoteOff;
}

void StepSequencer::setOnNoteOff(Callback callback) {
    std::lock_guard guard(_shared->lock);
    _shared->onNoteOff = std::move(callback);
}

void StepSequencer::setLookahead(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0.0)
        throw std::invalid_argument("StepSequencer lookahead must be finite and 0 or more");
    std::lock_guard guard(_shared->lock);
    _shared->lookahead = seconds;
}

double StepSequencer::lookahead() const {
    std::lock_guard guard(_shared->lock);
    return _shared->lookahead;
}

int StepSequencer::currentStep() const { return _shared->currentStep.load(); }

std::int64_t StepSequencer::lateCallCount() const { return _shared->lateCalls.load(); }

BrellinTask::State StepSequencer::state() const {
    std::lock_guard guard(_shared->lock);
    return _shared->task ? _shared->task->state() : BrellinTask::State::idle;
}

void StepSequencer::start(std::shared_ptr<SynthesisEngine> engine, bool quantized) {
    std::shared_ptr<BrellinTask> previous;  // let go of outside the lock
    {
        std::lock_guard guard(_shared->lock);
        if (_shared->task && _shared->task->state() != BrellinTask::State::stopped) return;
        _shared->currentStep.store(0);
        previous = std::move(_shared->task);
        if (!previous) previous = std::move(_shared->retired);
        std::weak_ptr<Shared> weak = _shared;
        _shared->task = std::make_shared<BrellinTask>([weak, quantized](BrellinRoutineContext& ctx) {
            const std::shared_ptr<Shared> shared = weak.lock();
            if (!shared) return;
            playLoop(*shared, ctx, quantized);
        });
        // Started under the lock, so no reset can take the task away between
        // its creation and its start.
        _shared->task->start(std::move(engine));
    }
}

void StepSequencer::pause() {
    std::lock_guard guard(_shared->lock);
    if (_shared->task) _shared->task->pause();
}

void StepSequencer::resume() {
    std::lock_guard guard(_shared->lock);
    if (_shared->task) _shared->task->resume();
}

void StepSequencer::stop() {
    std::lock_guard guard(_shared->lock);
    if (_shared->task) _shared->task->stop();
}

void StepSequencer::reset() {
    std::shared_ptr<BrellinTask> task;
    {
        std::lock_guard guard(_shared->lock);
        task = std::move(_shared->task);
    }
    if (task) {
        // Outside the lock: waiting for the body while holding it would stall
        // a body that is copying its steps. On the body's own thread the task
        // returns at once instead of waiting for itself.
        task->reset();
        std::lock_guard guard(_shared->lock);
        _shared->retired = std::move(task);
    }
    _shared->currentStep.store(0);
}

void StepSequencer::waitUntilEnded() {
    std::shared_ptr<BrellinTask> task;
    {
        std::lock_guard guard(_shared->lock);
        task = _shared->task ? _shared->task : _shared->retired;
    }
    if (task) task->waitUntilComplete();
}

}  // namespace brellin
