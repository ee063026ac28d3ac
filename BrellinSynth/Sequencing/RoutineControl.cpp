#include "BrellinSynth/Sequencing/RoutineControl.h"

#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Sequencing/BrellinRoutineContext.h"
#include "BrellinSynth/Sequencing/BrellinRoutineError.h"
#include "Platform/ErrorText.h"
#include "Platform/Log.h"
#include "Platform/Precondition.h"

#include <chrono>
#include <thread>

namespace brellin {

RoutineControl::RoutineControl()
    : _pauseCondition(std::make_shared<platform::ClockCondition>(platform::SystemClock::shared())) {}

void RoutineControl::broadcast() {
    std::shared_ptr<platform::ClockCondition> condition;
    {
        std::lock_guard guard(pauseMutex);
        condition = _pauseCondition;
    }
    condition->notifyAll();
}

void RoutineControl::waitOnPauseCondition(std::unique_lock<std::mutex>& lock, platform::Nanoseconds deadline) {
    const std::shared_ptr<platform::ClockCondition> condition = _pauseCondition;
    condition->waitUntil(lock, deadline);
}

std::shared_ptr<platform::MonotonicClock> RoutineControl::clock() {
    std::lock_guard guard(pauseMutex);
    return _pauseCondition->clock();
}

void RoutineControl::useClock(const std::shared_ptr<platform::MonotonicClock>& clock) {
    std::lock_guard guard(pauseMutex);
    if (_pauseCondition->clock() != clock)
        _pauseCondition = std::make_shared<platform::ClockCondition>(clock);
}

void RoutineControl::markThreadFinished() {
    {
        std::lock_guard guard(_finishedMutex);
        threadActive.store(false);
    }
    _finished.notify_all();
}

void RoutineControl::waitForThread(const std::function<void()>& between) {
    std::unique_lock lock(_finishedMutex);
    if (!between) {
        _finished.wait(lock, [this] { return !threadActive.load(); });
        return;
    }
    // Work the body hands the main thread is posted without telling us, so the
    // main thread looks at its queue every millisecond of real time; the end of
    // the body itself wakes it at once.
    while (threadActive.load()) {
        lock.unlock();
        between();
        lock.lock();
        _finished.wait_for(lock, std::chrono::milliseconds(1), [this] { return !threadActive.load(); });
    }
}

namespace detail {

namespace {

thread_local const RoutineCore* currentCore = nullptr;

void runBody(const std::shared_ptr<RoutineCore>& core, std::shared_ptr<BrellinRoutineContext> context,
             const char* errorPrefix) {
    currentCore = core.get();
    try {
        core->body(*context);
    } catch (const BrellinRoutineError&) {
        // The normal end of a stopped body.
    } catch (...) {
        platform::logLine(std::string(errorPrefix) + platform::describeError(std::current_exception()));
    }
    // The context holds the engine: let go of it before anyone learns the
    // body has ended, so the engine never dies on this thread.
    context.reset();
    core->stateRaw.store(stoppedRaw);
    currentCore = nullptr;
    core->control->markThreadFinished();
}

}  // namespace

bool startRoutine(const std::shared_ptr<RoutineCore>& core, std::shared_ptr<SynthesisEngine> engine,
                  const char* errorPrefix) {
    platform::precondition(engine != nullptr, "a routine starts on an engine");
    std::uint8_t expected = idleRaw;
    if (!core->stateRaw.compare_exchange_strong(expected, runningRaw))
        return false;
    RoutineControl& control = *core->control;
    control.shouldStop.store(false);
    control.isPaused.store(false);
    control.threadActive.store(true);
    control.useClock(engine->clock());
    try {
        auto context = std::make_shared<BrellinRoutineContext>(std::move(engine), core->control);
        std::thread(runBody, core, std::move(context), errorPrefix).detach();
    } catch (...) {
        // No thread to wait for: leave the routine startable again.
        control.markThreadFinished();
        core->stateRaw.store(idleRaw);
        throw;
    }
    return true;
}

void stopRoutine(RoutineCore& core) {
    core.control->shouldStop.store(true);
    core.control->broadcast();
}

void resetRoutine(RoutineCore& core) {
    stopRoutine(core);
    // Waiting here for the body's own thread would wait forever: the body
    // ends as stopped at its next wait instead.
    if (isRoutineThread(core))
        return;
    core.control->waitForThread();
    core.stateRaw.store(idleRaw);
}

bool isRoutineThread(const RoutineCore& core) {
    return currentCore == &core;
}

}  // namespace detail

}  // namespace brellin
