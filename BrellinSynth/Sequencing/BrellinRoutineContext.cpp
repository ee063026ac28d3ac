#include "BrellinSynth/Sequencing/BrellinRoutineContext.h"


#include "BrellinSynth/Messaging/EngineDispatch.h"
#include "BrellinSynth/Engine/Parameters/ParameterNode.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Nodes/Synthesizer.h"
#include "BrellinSynth/Sequencing/BrellinRoutineError.h"
#include "BrellinSynth/Sequencing/RoutineControl.h"
#include "Platform/Log.h"
#include "Platform/MainExecutor.h"
#include "Platform/NumberText.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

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

double BrellinRoutineContext::elapsedSeconds() const {
    return static_cast<double>(elapsedSamples()) / _engine->sampleRate();
}

double BrellinRoutineContext::elapsedBeats() const {
    const double seconds = static_cast<double>(elapsedSamples() - _sampleTempoChangeSamples) / _engine->sampleRate();
    return _sampleBeatOffset + seconds * _tempo / 60.0;
}

std::int64_t BrellinRoutineContext::engineSamples() const {
    return _engine->elapsedSamples();
}

double BrellinRoutineContext::engineNow() const {
    return static_cast<double>(engineSamples()) / _engine->sampleRate();
}

void BrellinRoutineContext::setTempo(double bpm) {
    // Tempos come from estimates and saved rigs; one that is not a usable
    // speed is ignored rather than stopping the program.
    if (!(bpm > 0.0) || !std::isfinite(bpm)) return;
    // Both beat counts carry on from where the old tempo left them.
    const double routineTime = now();
    _beatOffset += (routineTime - _tempoChangeTime) * _tempo / 60.0;
    _tempoChangeTime = routineTime;
    const std::int64_t samples = elapsedSamples();
    _sampleBeatOffset +=
        _tempo * (static_cast<double>(samples - _sampleTempoChangeSamples) / _engine->sampleRate()) / 60.0;
    _sampleTempoChangeSamples = samples;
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
        // The clock counts whole nanoseconds while deadlines are sums of
        // seconds in floating point: a deadline less than half a nanosecond
        // ahead is due, or a clock standing exactly on it would never reach it.
        if (remaining < 0.5e-9) {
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
    // A NaN or -inf wait is no wait at all: taken literally it would move the
    // next deadline to -inf or NaN, and every later wait would return at once
    // with the body spinning. (+inf simply waits until a stop.)
    if (std::isnan(seconds) || seconds == -std::numeric_limits<double>::infinity()) {
        checkStopped();
        return;
    }
    _nextWakeTime = sleepUntil(_nextWakeTime + seconds);
}

void BrellinRoutineContext::set(ParameterNode& node, double value) {
    node.setValue(value);
}

void BrellinRoutineContext::ramp(ParameterNode& node, double target, double seconds) {
    if (!(seconds > 0.0) || !std::isfinite(seconds)) {
        node.setValue(target);
        return;
    }
    const double start = node.value();
    const double steps = std::max(1.0, std::round(seconds / pollSeconds));
    const double stepTime = seconds / steps;
    const double delta = target - start;
    for (double i = 1.0; i <= steps; i += 1.0) {
        node.setValue(start + (i / steps) * delta);
        wait(stepTime);
    }
    node.setValue(target);
}

void BrellinRoutineContext::add(std::shared_ptr<Synthesizer> synth) {
    EngineDispatch::runOnMain("RoutineContext.add", [engine = _engine, synth = std::move(synth)] {
        engine->schedule(synth, engine->currentTime());
    });
}

void BrellinRoutineContext::schedule(std::shared_ptr<Synthesizer> synth, std::int64_t sampleTime) {
    EngineDispatch::runOnMain("RoutineContext.schedule(at:)", [engine = _engine, synth = std::move(synth), sampleTime] {
        engine->schedule(synth, sampleTime);
    });
}

void BrellinRoutineContext::scheduleAfter(std::shared_ptr<Synthesizer> synth, double seconds) {
    EngineDispatch::runOnMain("RoutineContext.schedule(after:)", [engine = _engine, synth = std::move(synth), seconds] {
        engine->scheduleAfter(synth, seconds);
    });
}

void BrellinRoutineContext::scheduleAfterBeats(std::shared_ptr<Synthesizer> synth, double beats) {
    scheduleAfter(std::move(synth), beats * 60.0 / _tempo);
}

void BrellinRoutineContext::remove(std::shared_ptr<Synthesizer> synth) {
    platform::MainExecutor::current().post([engine = _engine, synth = std::move(synth)] { engine->remove(synth); });
}

void BrellinRoutineContext::remove(std::shared_ptr<Synthesizer> synth, std::int64_t sampleTime) {
    platform::MainExecutor::current().post(
        [engine = _engine, synth = std::move(synth), sampleTime] { engine->remove(synth, sampleTime); });
}

void BrellinRoutineContext::removeAfterBeats(std::shared_ptr<Synthesizer> synth, double beats) {
    const double seconds = beats * 60.0 / _tempo;
    platform::MainExecutor::current().post([engine = _engine, synth = std::move(synth), seconds] {
        // A delay that is no finite sample offset queues nothing: converting it
        // would be undefined.
        const double offset = std::trunc(seconds * engine->sampleRate());
        const double when = static_cast<double>(engine->currentTime()) + offset;
        if (!std::isfinite(offset) || !(when >= -9.2e18 && when <= 9.2e18)) {
            platform::logLine("[Brellin] RoutineContext.remove(afterBeats:) failed: a delay of " +
                              platform::formatShortestDouble(seconds) + " seconds is no sample time");
            return;
        }
        engine->remove(synth, engine->currentTime() + static_cast<std::int64_t>(offset));
    });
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
