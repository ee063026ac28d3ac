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
      _initialised(start.has_value()) {}

std::optional<double> TemporalBrownian::nextValue(double elapsed, std::int64_t counter, std::uint64_t& rng) {
    const TemporalDraw d = draw(elapsed, counter, rng);
    if (!d.present) return std::nullopt;
    return d.value;
}

TemporalDraw TemporalBrownian::draw(double elapsed, std::int64_t counter, std::uint64_t& rng) {
    if (isExhausted()) return {0.0, false};
    const double lo = _lo.resolve(elapsed, counter);
    const double hi = _hi.resolve(elapsed, counter);
    const double step = _stepSize.resolve(elapsed, counter);
    if (!_initialised) {
        _current = (lo + hi) * 0.5;
        _initialised = true;
    }
    rng = BrellinRandom::step(rng);
    const double u = BrellinRandom::unitOf(rng);
    const double candidate = _current + (2.0 * u - 1.0) * std::fabs(step);
    _current = std::min(hi, std::max(lo, candidate));
    return {delivered(_current), true};
}

void TemporalBrownian::reset() {
    TemporalAlgorithmBase::reset();
    _initialised = _explicitStart.has_value();
    if (_explicitStart) _current = *_explicitStart;
}

}  // namespace brellin
