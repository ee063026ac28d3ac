/*
 * Runs a body on its own thread through a shared core, with pausing added: pause and resume swap
 * the state byte by compare-and-set, then change the flag the body's waits poll. A stop leaves the
 * state byte alone; the body's thread writes stopped once the body has ended.
 */
#include "BrellinSynth/Sequencing/BrellinTask.h"

#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "Platform/MainExecutor.h"

namespace brellin {

BrellinTask::BrellinTask(Body body) : _core(std::make_shared<detail::RoutineCore>(std::move(body))) {}

BrellinTask::~BrellinTask() {
    if (_core != nullptr)
        detail::stopRoutine(*_core);
}

BrellinTask BrellinTask::run(std::shared_ptr<SynthesisEngine> engine, Body body) {
    BrellinTask task(std::move(body));
    task.start(std::move(engine));
    // The task is therefore returned as stopped and needs a reset before it can start again.
    task.waitUntilComplete();
    return task;
}

void BrellinTask::start(std::shared_ptr<SynthesisEngine> engine) {
    detail::startRoutine(_core, std::move(engine), "[BrellinTask] body threw unexpected error: ");
}

void BrellinTask::stop() {
    detail::stopRoutine(*_core);
}

void BrellinTask::reset() {
    detail::resetRoutine(*_core);
}

void BrellinTask::pause() {
    std::uint8_t expected = detail::runningRaw;
    if (_core->stateRaw.compare_exchange_strong(expected, detail::pausedRaw))
        _core->control->isPaused.store(true);
}

void BrellinTask::resume() {
    std::uint8_t expected = detail::pausedRaw;
    if (_core->stateRaw.compare_exchange_strong(expected, detail::runningRaw)) {
        _core->control->isPaused.store(false);
        // Wakes a held body now; otherwise it would see the cleared flag only when its wait of up
        // to 10 ms runs out.
        _core->control->broadcast();
    }
}

void BrellinTask::waitUntilComplete() {
    RoutineControl& control = *_core->control;
    // A task never started also returns here, its flag still being false.
    if (!control.threadActive.load() || detail::isRoutineThread(*_core))
        return;
    platform::MainExecutor& main = platform::MainExecutor::current();
    if (main.isMainThread())
        control.waitForThread([&main] { main.pump(); });
    else
        control.waitForThread();
}

BrellinTask::State BrellinTask::stateFromRaw(std::uint8_t raw) {
    switch (raw) {
        case detail::runningRaw: return State::running;
        case detail::stoppedRaw: return State::stopped;
        case detail::pausedRaw: return State::paused;
        default: return State::idle;
    }
}

}  // namespace brellin
