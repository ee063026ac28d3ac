#include "BrellinSynth/Sequencing/BrellinRoutineContext.h"

#include "BrellinSynth/Engine/SynthesisEngine.h"
#include "BrellinSynth/Sequencing/BrellinRoutineError.h"
#include "BrellinSynth/Sequencing/RoutineControl.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace brellin {

namespace {

// How late a wait may notice a stop or a pause.
constexpr double pollSeconds = 0.01;

platform::Nanoseconds toNanoseconds(double seconds) {
    return std::chrono::duration_cast<platform::Nanoseconds>(std::chrono::duration<double>(seconds));
}

}  // namespace

BrellinRoutineContext::BrellinRoutineContext(std::shared_ptr<SynthesisEngine> engine,
                                             std::shared_ptr<RoutineControl> control)
    : _engine(std::move(engine)), _control(std::move(control)) {
    platform::precondition(_engine != nullptr && _control != nullptr, "a routine context needs an engine and a control");
    _clock = _engine->clock();
    _startTime = clockSeconds();
    _nextWakeTime = _startTime;
    _startSampleTime = engineTime();
}

double BrellinRoutineContext::clockSeconds() const {
    return std::chrono::duration<double>(_clock->now()).count();
}

std::int64_t BrellinRoutineContext::engineTime() const {
    return _engine->currentTime();
}

double BrellinRoutineContext::now() const {
    return (clockSeconds() - _startTime) - _pauseAccumulated;
}

double BrellinRoutineContext::currentBeat() const {
    return _beatOffset + (now() - _tempoChangeTime) * _tempo / 60.0;
}

std::int64_t BrellinRoutineContext::elapsedSamples() const {
    return std::max<std::int64_t>(engineTime() - _startSampleTime - _pauseAccumulatedSamples, 0);
}

void BrellinRoutineContext::setTempo(double bpm) {
    platform::precondition(bpm > 0.0 && std::isfinite(bpm), "a routine's tempo must be above 0");
    const double routineTime = now();
    _beatOffset += (routineTime - _tempoChangeTime) * _tempo / 60.0;
    _tempoChangeTime = routineTime;
    _tempo = bpm;
}

void BrellinRoutineContext::checkStopped() const {
    if (_control->shouldStop.load())
        throw BrellinRoutineError::stopped();
}

void BrellinRoutineContext::holdWhilePaused() {
    checkStopped();
    holdAndAccount();
}

double BrellinRoutineContext::holdAndAccount() {
    if (!_control->isPaused.load())
        return 0.0;
    const double pausedAt = clockSeconds();
    const std::int64_t pausedAtSample = engineTime();
    {
        std::unique_lock lock(_control->pauseMutex);
        while (_control->isPaused.load()) {
            _control->waitOnPauseCondition(lock, _clock->now() + toNanoseconds(pollSeconds));
            if (_control->shouldStop.load()) {
                lock.unlock();
                // The paused time still counts, for a body that reads its clocks on the way out.
                _pauseAccumulated += clockSeconds() - pausedAt;
                _pauseAccumulatedSamples += engineTime() - pausedAtSample;
                throw BrellinRoutineError::stopped();
            }
        }
    }
    const double paused = clockSeconds() - pausedAt;
    _pauseAccumulated += paused;
    _pauseAccumulatedSamples += engineTime() - pausedAtSample;
    return paused;
}

double BrellinRoutineContext::sleepUntil(double deadline) {
    checkStopped();
    for (;;) {
        deadline += holdAndAccount();
        const double remaining = deadline - clockSeconds();
        if (remaining <= 0.0) {
            checkStopped();
            return deadline;
        }
        {
            // On the pause condition, so a stop or a pause wakes the sleep early.
            std::unique_lock lock(_control->pauseMutex);
            if (!_control->shouldStop.load() && !_control->isPaused.load())
                _control->waitOnPauseCondition(lock, _clock->now() + toNanoseconds(std::min(remaining, pollSeconds)));
        }
        checkStopped();
    }
}

void BrellinRoutineContext::wait(double seconds) {
    _nextWakeTime = sleepUntil(_nextWakeTime + seconds);
}

void BrellinRoutineContext::waitUntilSampleTime(std::int64_t sampleTime) {
    checkStopped();
    while (engineTime() < sampleTime) {
        checkStopped();
        holdAndAccount();
        std::unique_lock lock(_control->pauseMutex);
        if (!_control->shouldStop.load() && !_control->isPaused.load())
            _control->waitOnPauseCondition(lock, _clock->now() + toNanoseconds(pollSeconds));
    }
    _nextWakeTime = clockSeconds();
}

}  // namespace brellin
