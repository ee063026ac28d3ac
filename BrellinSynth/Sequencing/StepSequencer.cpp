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
    // Bumped by every edit, so the body copies only what changed since its
    // last copy: the same as copying every step, without the copying.
    // Written under the lock; read without it to see whether a copy is due.
    std::atomic<std::uint64_t> stepsVersion{1};      // the steps and the lookahead
    std::atomic<std::uint64_t> callbacksVersion{1};
    std::shared_ptr<BrellinTask> task;
    // A task reset from its own body: kept until the next start, so that its
    // end can still be waited for.
    std::shared_ptr<BrellinTask> retired;

    std::atomic<int> currentStep{0};
    std::atomic<std::int64_t> lateCalls{0};
};

namespace {

/// The lookahead in whole samples, rounded once per step for both its calls.
double aheadSamples(double seconds, double sampleRate) { return std::round(seconds * sampleRate); }

/// The sample `ahead` samples before `sampleTime`, saturating.
std::int64_t earlier(std::int64_t sampleTime, double ahead) {
    const double target = static_cast<double>(sampleTime) - ahead;
    if (target <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    if (ahead <= 0.0) return sampleTime;
    return sampleTime - static_cast<std::int64_t>(ahead);
}

/// The waits of a playing body: its routine context's.
class ContextPacing final : public detail::SequencerPacing {
public:
    explicit ContextPacing(BrellinRoutineContext& ctx) : _ctx(ctx) {}
    std::int64_t engineTime() override { return _ctx.engine().currentTime(); }
    double sampleRate() override { return _ctx.engine().sampleRate(); }
    void waitUntilSampleTime(std::int64_t sampleTime) override { _ctx.waitUntilSampleTime(sampleTime); }
    void wait(double seconds) override { _ctx.wait(seconds); }
    void holdWhilePaused() override { _ctx.holdWhilePaused(); }

private:
    BrellinRoutineContext& _ctx;
};

/// The body's own copies of the shared state.
struct BodyCopy {
    std::vector<SequencerStep> steps;
    double lookahead = 0.0;
    std::uint64_t stepsVersion = 0;
    StepSequencer::Callback onNoteOn;
    StepSequencer::Callback onNoteOff;
    std::uint64_t callbacksVersion = 0;

    void refreshSteps(StepSequencer::Shared& shared) {
        if (stepsVersion == shared.stepsVersion.load()) return;
        std::lock_guard guard(shared.lock);
        steps = shared.steps;
        lookahead = shared.lookahead;
        stepsVersion = shared.stepsVersion.load();
    }
    // Callbacks are copied under the lock and called outside it, so a
    // callback may replace itself or the steps.
    void refreshCallbacks(StepSequencer::Shared& shared) {
        if (callbacksVersion == shared.callbacksVersion.load()) return;
        std::lock_guard guard(shared.lock);
        onNoteOn = shared.onNoteOn;
        onNoteOff = shared.onNoteOff;
        callbacksVersion = shared.callbacksVersion.load();
    }
};

/// Waits until the call for `sampleTime` is due; a sample that has already
/// passed is called for at once and counted late.
void waitForCall(StepSequencer::Shared& shared, detail::SequencerPacing& pacing, std::int64_t sampleTime,
                 double ahead) {
    if (pacing.engineTime() > sampleTime) {
        shared.lateCalls.fetch_add(1);
        pacing.holdWhilePaused();
        return;
    }
    pacing.waitUntilSampleTime(earlier(sampleTime, ahead));
}

void playLoop(StepSequencer::Shared& shared, BrellinRoutineContext& ctx, detail::SequencerPacing& pacing,
              bool quantized, std::int64_t stepCount) {
    BrellinClock& clock = *shared.clock;
    BrellinRandom random(seedTicks());
    // The grid starts on the whole beat a quantised start waits for, so the
    // first step is as exact as every later one.
    double beat = quantized ? std::floor(clock.currentBeat()) + 1.0 : clock.currentBeat();

    BodyCopy copy;
    for (std::int64_t i = 0; stepCount < 0 || i < stepCount; ++i) {
        copy.refreshSteps(shared);
        while (copy.steps.empty()) {
            pacing.wait(0.1);
            beat = clock.currentBeat();
            copy.refreshSteps(shared);
        }
        const int index = static_cast<int>(i % static_cast<std::int64_t>(copy.steps.size()));
        // The body's own copy changes only here, at a step's start, so a
        // callback's edit of the list never moves this step under it.
        const SequencerStep& step = copy.steps[static_cast<std::size_t>(index)];

        const double ahead = aheadSamples(copy.lookahead, pacing.sampleRate());
        const std::int64_t onTime = clock.sampleTime(beat);
        waitForCall(shared, pacing, onTime, ahead);
        shared.currentStep.store(index, std::memory_order_release);

        bool plays = step.pitch >= 0;
        if (!(step.probability >= 1.0)) plays = step.probability > random.unit() && plays;
        if (plays) {
            copy.refreshCallbacks(shared);
            if (copy.onNoteOn) copy.onNoteOn(index, step, ctx, onTime);
        }

        const double gate = std::isnan(step.gate) ? 1.0 : std::clamp(step.gate, 0.0, 1.0);
        // A note-off never comes before its note-on, whatever the duration.
        const double held = std::isnan(step.duration) ? 0.0 : std::max(step.duration, 0.0);
        const std::int64_t offTime = std::max(onTime, clock.sampleTime(beat + gate * held));
        waitForCall(shared, pacing, offTime, ahead);
        if (plays) {
            copy.refreshCallbacks(shared);
            if (copy.onNoteOff) copy.onNoteOff(index, step, ctx, offTime);
        }

        beat += std::isnan(step.duration) ? 0.001 : std::max(step.duration, 0.001);
    }
}

}  // namespace

void detail::playSteps(StepSequencer& sequencer, BrellinRoutineContext& ctx, SequencerPacing& pacing, bool quantized,
                       std::int64_t stepCount) {
    playLoop(*sequencer._shared, ctx, pacing, quantized, stepCount);
}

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
    ++_shared->stepsVersion;
}

StepSequencer::Callback StepSequencer::onNoteOn() const {
    std::lock_guard guard(_shared->lock);
    return _shared->onNoteOn;
}

void StepSequencer::setOnNoteOn(Callback callback) {
    std::lock_guard guard(_shared->lock);
    _shared->onNoteOn = std::move(callback);
    ++_shared->callbacksVersion;
}

StepSequencer::Callback StepSequencer::onNoteOff() const {
    std::lock_guard guard(_shared->lock);
    return _shared->onNoteOff;
}

void StepSequencer::setOnNoteOff(Callback callback) {
    std::lock_guard guard(_shared->lock);
    _shared->onNoteOff = std::move(callback);
    ++_shared->callbacksVersion;
}

void StepSequencer::setLookahead(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0.0)
        throw std::invalid_argument("StepSequencer lookahead must be finite and 0 or more");
    std::lock_guard guard(_shared->lock);
    _shared->lookahead = seconds;
    ++_shared->stepsVersion;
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
            ContextPacing pacing(ctx);
            playLoop(*shared, ctx, pacing, quantized, -1);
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
