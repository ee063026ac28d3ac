/*
 * Sets up a stream, starts its timing and gathers its values. Each pull reads the elapsed time
 * first and hands it to the algorithm with the counter and random state.
 */
#include "BrellinSynth/Sequencing/TemporalStream.h"

#include "BrellinSynth/Random/BrellinRandom.h"
#include "BrellinSynth/Random/SeedTicks.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace brellin {

TemporalStream::TemporalStream(std::shared_ptr<TemporalAlgorithm> algorithm, std::shared_ptr<BrellinClock> clock,
                               std::optional<std::uint64_t> seed,
                               std::shared_ptr<platform::MonotonicClock> timeSource)
    : _algorithm(std::move(algorithm)), _clock(std::move(clock)), _timeSource(std::move(timeSource)) {
    platform::precondition(_algorithm != nullptr, "TemporalStream needs an algorithm");
    if (_timeSource == nullptr) _timeSource = platform::SystemClock::shared();
    const std::uint64_t state = seed.value_or(seedTicks());
    // A zero state would stay zero for ever.
    _rng = state == 0 ? BrellinRandom::zeroSeedReplacement : state;
}

// Serves each beat-timed pull and the first one timed in seconds. The first call stores the origin
// and gives 0; with an origin at beat 4.5, a call at beat 6 gives 1.5.
double TemporalStream::elapsedStarting() {
    if (_clock != nullptr) {
        const double beat = _clock->currentBeat();
        if (!_startBeat) {
            _startBeat = beat;
            return 0.0;
        }
        return beat - *_startBeat;
    }
    const platform::Nanoseconds now = _timeSource->now();
    if (!_startTime) {
        _startTime = now;
        return 0.0;
    }
    return std::chrono::duration<double>(now - *_startTime).count();
}

void TemporalStream::reset() {
    _startTime.reset();
    _startBeat.reset();
    _callCount = 0;
    // The algorithm is held by shared pointer, so this also restarts it for any other stream that
    // uses it.
    _algorithm->reset();
}

std::vector<double> TemporalStream::collect(std::int64_t count) {
    platform::precondition(count >= 0, "TemporalStream.collect needs a count of 0 or more");
    std::vector<double> values;
    // Capped so that a huge count does not reserve memory up front for values an algorithm may
    // never give; beyond 1024 the vector grows as needed.
    values.reserve(static_cast<std::size_t>(std::min<std::int64_t>(count, 1024)));
    for (std::int64_t k = 0; k < count; ++k) {
        std::optional<double> value = next();
        if (!value) break;
        values.push_back(*value);
    }
    return values;
}

}  // namespace brellin
