#include "BrellinSynth/Sequencing/BrellinClock.h"

#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Sequencing/BrellinClockError.h"
#include "Platform/Precondition.h"

#include <cmath>
#include <limits>
#include <utility>

namespace brellin {
namespace {

bool isUsableTempo(double bpm) { return std::isfinite(bpm) && bpm > 0.0; }

/// origin + samples, without leaving the 64-bit sample clock. The sum is
/// formed exactly in 128 bits, with `samples` first clamped to a range that
/// already saturates whatever the origin is.
std::int64_t saturatingOffset(std::int64_t origin, double samples) {
    if (std::isnan(samples)) return 0;
    constexpr double limit = 18446744073709551616.0;  // 2^64
    const double clamped = std::fmax(-limit, std::fmin(limit, samples));
    const __int128 sum = static_cast<__int128>(origin) + static_cast<__int128>(clamped);
    constexpr __int128 lowest = std::numeric_limits<std::int64_t>::min();
    constexpr __int128 highest = std::numeric_limits<std::int64_t>::max();
    if (sum < lowest) return std::numeric_limits<std::int64_t>::min();
    if (sum > highest) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(sum);
}

}  // namespace

BrellinClock::BrellinClock(std::shared_ptr<SynthesisEngine> engine, double bpm) : _engine(std::move(engine)) {
    platform::precondition(_engine != nullptr, "BrellinClock needs an engine");
    if (!isUsableTempo(bpm)) throw BrellinClockError::invalidTempo(bpm);
    _epoch = _engine->currentTime();
    _state = State{bpm, 0.0, _epoch};
}

double BrellinClock::bpm() const {
    std::lock_guard lock(_mutex);
    return _state.bpm;
}

void BrellinClock::setBpm(double bpm) {
    if (!isUsableTempo(bpm)) return;
    std::lock_guard lock(_mutex);
    rebaseLocked(bpm, _engine->currentTime());
}

bool BrellinClock::applyBpmIfUnchanged(double expected, double bpm) {
    if (!isUsableTempo(bpm)) return true;
    std::lock_guard lock(_mutex);
    if (_state.bpm != expected) return false;
    rebaseLocked(bpm, _engine->currentTime());
    return true;
}

BrellinClock::State BrellinClock::state() const {
    std::lock_guard lock(_mutex);
    return _state;
}

double BrellinClock::currentBeat() const {
    std::lock_guard lock(_mutex);
    return beatAtLocked(_engine->currentTime(), _engine->sampleRate());
}

std::int64_t BrellinClock::sampleTime(double beats) const {
    std::lock_guard lock(_mutex);
    return sampleTimeLocked(beats, _engine->sampleRate());
}

std::int64_t BrellinClock::nextBeat(std::optional<double> after) const {
    std::lock_guard lock(_mutex);
    const double sampleRate = _engine->sampleRate();
    const double from = after ? *after : beatAtLocked(_engine->currentTime(), sampleRate);
    return sampleTimeLocked(std::floor(from) + 1.0, sampleRate);
}

// The current time is read under the lock by every operation: a later holder
// therefore never sees a sample time before the last rebase, which is what
// keeps the beat position from stepping back across a tempo change.
void BrellinClock::rebaseLocked(double bpm, std::int64_t now) {
    // Same expression as a read at `now`, so a read just before the change and
    // one just after give the same beat, bit for bit.
    _state.beatOffset = beatAtLocked(now, _engine->sampleRate());
    _state.tempoChangeSample = now;
    _state.bpm = bpm;
}

double BrellinClock::beatAtLocked(std::int64_t now, double sampleRate) const {
    const double elapsed = static_cast<double>(now - _state.tempoChangeSample);
    return _state.beatOffset + _state.bpm * (elapsed / sampleRate) / 60.0;
}

std::int64_t BrellinClock::sampleTimeLocked(double beats, double sampleRate) const {
    const double seconds = (beats - _state.beatOffset) * 60.0 / _state.bpm;
    return saturatingOffset(_state.tempoChangeSample, std::round(seconds * sampleRate));
}

}  // namespace brellin
