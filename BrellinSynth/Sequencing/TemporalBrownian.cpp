/*
 * Draws a random walk held between two bounds. nextValue() wraps draw(), which reads values cached
 * at construction once the walk has started and all three parameters are constant; otherwise
 * drawResolved() resolves them for the current time and counter. Both paths move through walk(),
 * which steps the caller's random state once per value.
 */
#include "BrellinSynth/Sequencing/TemporalBrownian.h"

#include "BrellinSynth/Random/BrellinRandom.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace brellin {

TemporalBrownian::TemporalBrownian(TemporalParameter lo, TemporalParameter hi, TemporalParameter stepSize,
                                   std::optional<double> start, std::int64_t repeats)
    : TemporalAlgorithmBase(repeats),
      _lo(std::move(lo)),
      _hi(std::move(hi)),
      _stepSize(std::move(stepSize)),
      _explicitStart(start),
      _current(start.value_or(0.0)),
      _loValue(_lo.constant()),
      _hiValue(_hi.constant()),
      _stepMagnitude(std::fabs(_stepSize.constant())),
      _initialised(start.has_value()),
      _constantBounds(_lo.isConstant() && _hi.isConstant() && _stepSize.isConstant()) {}

std::optional<double> TemporalBrownian::nextValue(double elapsed, std::int64_t counter, std::uint64_t& rng) {
    const TemporalDraw d = draw(elapsed, counter, rng);
    if (!d.present) return std::nullopt;
    return d.value;
}

TemporalDraw TemporalBrownian::draw(double elapsed, std::int64_t counter, std::uint64_t& rng) {
    if (isExhausted()) [[unlikely]]
        return {0.0, false};
    if (!_constantBounds || !_initialised) [[unlikely]]
        return drawResolved(elapsed, counter, rng);
    return {delivered(walk(_loValue, _hiValue, _stepMagnitude, rng)), true};
}

TemporalDraw TemporalBrownian::drawResolved(double elapsed, std::int64_t counter, std::uint64_t& rng) {
    const double lo = _lo.resolve(elapsed, counter);
    const double hi = _hi.resolve(elapsed, counter);
    const double step = _stepSize.resolve(elapsed, counter);
    // The midpoint is only where the walk moves from: with bounds 0 and 10 and a step of 2, the
    // first value lies within 2 of 5.
    if (!_initialised) {
        _current = (lo + hi) * 0.5;
        _initialised = true;
    }
    return {delivered(walk(lo, hi, std::fabs(step), rng)), true};
}

double TemporalBrownian::walk(double lo, double hi, double stepMagnitude, std::uint64_t& rng) {
    rng = BrellinRandom::step(rng);
    const double u = BrellinRandom::unitOf(rng);
    // Maps u onto a signed move: u = 0.75 with a magnitude of 2 moves by +1.
    const double candidate = _current + (2.0 * u - 1.0) * stepMagnitude;
    // The held value is stored, so the next move starts from the bound and not from the overshoot.
    _current = std::min(hi, std::max(lo, candidate));
    return _current;
}

void TemporalBrownian::reset() {
    TemporalAlgorithmBase::reset();
    // Without an explicit start, _current stays stale until the next draw replaces it with the
    // midpoint.
    _initialised = _explicitStart.has_value();
    if (_explicitStart) _current = *_explicitStart;
}

}  // namespace brellin
