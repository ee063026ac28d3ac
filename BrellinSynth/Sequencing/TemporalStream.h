#pragma once
// Drives one temporal algorithm with its own random state, counter and time:
// beats of a tempo clock when it has one, else seconds on a monotonic clock
// (so a change of the system's date never makes the elapsed time jump).
// Timing starts at the first next(), not at construction. No locking of its
// own: one caller thread at a time.
#include "BrellinSynth/Sequencing/TemporalAlgorithm.h"
#include "Platform/Clock.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace brellin {

class BrellinClock;

class TemporalStream {
public:
    /// Unseeded, the state comes from the seed tick source (zero replaced).
    /// `timeSource` measures seconds when there is no tempo clock (the
    /// system's steady clock when absent).
    explicit TemporalStream(std::shared_ptr<TemporalAlgorithm> algorithm, std::shared_ptr<BrellinClock> clock = {},
                            std::optional<std::uint64_t> seed = std::nullopt,
                            std::shared_ptr<platform::MonotonicClock> timeSource = {});

    /// The algorithm's next value for the time elapsed since the first call;
    /// the counter moves only when a value comes. Inline so the caller builds
    /// the optional itself, without a stack round trip on the way back.
    std::optional<double> next() {
        const double time = elapsed();
        const TemporalDraw value = _algorithm->draw(time, _callCount, _rng);
        if (!value.present) return std::nullopt;
        ++_callCount;
        return value.value;
    }
    /// Restarts timing, the counter and the algorithm; the random state runs on.
    void reset();
    bool isExhausted() const { return _algorithm->isExhausted(); }
    /// Up to `count` values, stopping at the first absent one.
    std::vector<double> collect(std::int64_t count);

    std::int64_t callCount() const { return _callCount; }
    std::uint64_t randomState() const { return _rng; }

private:
    /// Seconds on the time source once timing has started: the common case,
    /// inline so a pull makes one call besides the algorithm's.
    double elapsed() {
        if (_clock != nullptr || !_startTime) [[unlikely]]
            return elapsedStarting();
        return std::chrono::duration<double>(_timeSource->now() - *_startTime).count();
    }
    double elapsedStarting();

    std::shared_ptr<TemporalAlgorithm> _algorithm;
    std::shared_ptr<BrellinClock> _clock;
    std::shared_ptr<platform::MonotonicClock> _timeSource;
    std::uint64_t _rng;
    std::int64_t _callCount = 0;
    std::optional<platform::Nanoseconds> _startTime;
    std::optional<double> _startBeat;
};

}  // namespace brellin
