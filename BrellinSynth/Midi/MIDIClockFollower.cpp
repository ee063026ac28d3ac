/*
 * Turns timing clock messages into a tempo for a BrellinClock. handle sends clocks to tick and
 * transport messages to restart; tick stores a time stamp in a fixed ring, averages the spacing
 * over the ring and pushes the resulting tempo when it has moved enough. The ring, the estimate,
 * the last pushed tempo and the running flag share one mutex, which is released before the clock
 * is called.
 */
#include "BrellinSynth/Midi/MIDIClockFollower.h"

#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Midi/MIDIMessage.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "Platform/Precondition.h"

#include <cmath>
#include <utility>

namespace brellin {
namespace {

// Checks the engine before reading from it, while the delegating constructor below is still
// building its arguments. The lambda there only copies the pointer, which also keeps the engine
// alive.
double sampleRateOf(const std::shared_ptr<SynthesisEngine>& engine) {
    platform::precondition(engine != nullptr, "MIDIClockFollower needs an engine");
    return engine->sampleRate();
}

}  // namespace

MIDIClockFollower::MIDIClockFollower(std::shared_ptr<SynthesisEngine> engine, std::shared_ptr<BrellinClock> clock,
                                     Options options)
    : MIDIClockFollower([engine] { return engine->currentTime(); }, sampleRateOf(engine), std::move(clock), options) {}

MIDIClockFollower::MIDIClockFollower(TimeProvider timeProvider, double sampleRate, std::shared_ptr<BrellinClock> clock,
                                     Options options)
    : _clock(std::move(clock)), _sampleRate(sampleRate), _options(options), _timeProvider(std::move(timeProvider)) {
    platform::precondition(_clock != nullptr, "MIDIClockFollower needs a clock");
    platform::precondition(static_cast<bool>(_timeProvider), "MIDIClockFollower needs a time provider");
    platform::precondition(std::isfinite(_sampleRate) && _sampleRate > 0.0,
                           "MIDIClockFollower needs a finite sample rate above 0");
    platform::precondition(_options.smoothingWindowTicks >= 2, "MIDIClockFollower: smoothingWindowTicks must be at least 2");
    // A NaN bound fails these comparisons too. An infinite minBPM would turn
    // every estimate into a tempo no clock takes.
    platform::precondition(std::isfinite(_options.minBPM) && _options.minBPM > 0.0,
                           "MIDIClockFollower: minBPM must be a finite tempo above 0");
    platform::precondition(_options.maxBPM >= _options.minBPM, "MIDIClockFollower: maxBPM must not be below minBPM");
    // N intervals need N + 1 stamps: a window of 24 takes 25 slots.
    _history.resize(static_cast<std::size_t>(_options.smoothingWindowTicks) + 1);
}

void MIDIClockFollower::handle(const MIDIMessage& message) {
    switch (message.kind()) {
        case MIDIMessage::Kind::clock: tick(); return;
        case MIDIMessage::Kind::start:
        case MIDIMessage::Kind::continue_: restart(true); return;
        case MIDIMessage::Kind::stop: restart(false); return;
        default: return;
    }
}

void MIDIClockFollower::tick() {
    // Read before the lock: the time provider may take time of its own, and
    // the lock is held for arithmetic only.
    const std::int64_t now = _timeProvider();
    double push = 0.0;
    {
        std::lock_guard lock(_mutex);
        // True from construction, so clocks count even if no start message was ever seen.
        if (!_isRunning) return;
        const std::size_t capacity = _history.size();
        if (_historyCount < capacity) {
            std::size_t slot = _historyStart + _historyCount;
            if (slot >= capacity) slot -= capacity;
            _history[slot] = now;
            ++_historyCount;
        } else {
            // Full: the newest takes the oldest one's place.
            _history[_historyStart] = now;
            if (++_historyStart == capacity) _historyStart = 0;
        }
        if (_historyCount < 2) return;

        // With 3 slots all full and the oldest at 1, the newest is at 1 + 3 - 1 = 3, which wraps
        // to 0.
        std::size_t newestSlot = _historyStart + _historyCount - 1;
        if (newestSlot >= capacity) newestSlot -= capacity;
        // In doubles: a difference of two arbitrary stamps may not fit 64 bits.
        const double span = static_cast<double>(_history[newestSlot]) - static_cast<double>(_history[_historyStart]);
        // The intervals add up to newest minus oldest, so the stamps in between need not be read.
        const double meanInterval = span / static_cast<double>(_historyCount - 1);
        // Stamps that are all equal give no tempo; the previous estimate stays.
        if (!(meanInterval > 0.0)) return;
        // At 48000 Hz a mean of 1000 samples makes 24 ticks last 0.5 s, hence 60 / 0.5 = 120 bpm.
        double bpm = secondsPerMinute / ((meanInterval / _sampleRate) * ticksPerQuarterNote);
        // Tested ahead of the clamp, which would turn an infinite value into maxBPM.
        if (!std::isfinite(bpm)) return;
        if (bpm <= _options.minBPM) bpm = _options.minBPM;
        if (bpm > _options.maxBPM) bpm = _options.maxBPM;
        _estimatedBPM = bpm;
        // Measured from the last pushed tempo, not the last estimate, so slow drift adds up: after
        // a push at 120, 120.006 is held back and 120.012 goes out.
        if (!(std::fabs(bpm - _lastPushedBPM) > bpmUpdateEpsilon)) return;
        _lastPushedBPM = bpm;
        push = bpm;
    }
    // The clock takes a lock of its own; never both at once.
    _clock->setBpm(push);
}

// Drops the old stamps so that the pause between a stop and the next start is not averaged in as
// an interval. The clock keeps its last tempo.
void MIDIClockFollower::restart(bool running) {
    std::lock_guard lock(_mutex);
    _isRunning = running;
    clearLocked();
}

void MIDIClockFollower::reset() {
    std::lock_guard lock(_mutex);
    clearLocked();
}

// The caller must hold _mutex. The stamps stay in storage, but a count of 0 makes them
// unreachable; a last pushed tempo of 0 lets the next estimate through even if it equals the old
// one.
void MIDIClockFollower::clearLocked() {
    _historyStart = 0;
    _historyCount = 0;
    _estimatedBPM = 0.0;
    _lastPushedBPM = 0.0;
}

double MIDIClockFollower::estimatedBPM() const {
    std::lock_guard lock(_mutex);
    return _estimatedBPM;
}

bool MIDIClockFollower::isRunning() const {
    std::lock_guard lock(_mutex);
    return _isRunning;
}

// Unrolls the ring from its oldest slot. The modulo is never by 0, as the constructor makes at
// least 3 slots.
std::vector<std::int64_t> MIDIClockFollower::tickHistory() const {
    std::lock_guard lock(_mutex);
    std::vector<std::int64_t> stamps;
    stamps.reserve(_historyCount);
    for (std::size_t i = 0; i < _historyCount; ++i) stamps.push_back(_history[(_historyStart + i) % _history.size()]);
    return stamps;
}

}  // namespace brellin
