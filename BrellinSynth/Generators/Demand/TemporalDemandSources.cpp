/*
 * Two demand sources whose parameters are resolved afresh at the elapsed time of each request.
 * Both check for exhaustion before anything else, so a refused request draws no random number and
 * counts no call. The walk carries its last result from one request to the next, while the
 * tendency hands its resolved parameters to a shared sampling function.
 */
#include "BrellinSynth/Generators/Demand/TemporalDemandSources.h"

#include "BrellinSynth/Patterns/PatternEngine.h"

#include <algorithm>
#include <cmath>

namespace brellin {

DemandTemporalBrownian::DemandTemporalBrownian(RTTemporalParameter lo, RTTemporalParameter hi,
                                               RTTemporalParameter stepSize, std::optional<double> start,
                                               std::int64_t repeats, std::optional<std::uint64_t> seed)
    : _lo(std::move(lo)),
      _hi(std::move(hi)),
      _stepSize(std::move(stepSize)),
      _repeats(repeats),
      _current(start.value_or(0.0)),
      _initialised(start.has_value()),
      _rng(patternSeed(seed)) {}

// The counter is ignored; only elapsed time shapes the result.
std::optional<double> DemandTemporalBrownian::nextValue(double elapsedSeconds, std::int64_t) {
    if (isExhausted()) return std::nullopt;
    const double lo = _lo.resolve(elapsedSeconds);
    const double hi = _hi.resolve(elapsedSeconds);
    const double step = _stepSize.resolve(elapsedSeconds);
    double origin = _current;
    // Without a stored position the walk takes its origin from the bounds as they stand at this
    // request, and the step below applies to that origin too.
    if (!_initialised) {
        origin = (lo + hi) * 0.5;
        _initialised = true;
    }
    // Maps the unit draw to a signed fraction of the step: a draw of 0.75 with step 0.2 moves by
    // (1.5 - 1) * 0.2 = +0.1.
    const double candidate = origin + (2.0 * _rng.unit() - 1.0) * std::abs(step);
    // Sorting the bounds first lets them cross: with lo 5, hi 1 and candidate 6 the result is 5.
    // If an envelope has moved the bounds away from the last value, this also pulls the walk back
    // between them.
    const double result = std::min(std::max(lo, hi), std::max(std::min(lo, hi), candidate));
    _current = result;
    ++_callCount;
    return result;
}

// The old _current stays but is ignored, because the cleared flag makes the next request compute a
// new origin.
void DemandTemporalBrownian::reset() {
    _callCount = 0;
    _initialised = false;
}

DemandTemporalTendency::DemandTemporalTendency(DistributionKind distribution, RTTemporalParameter parX,
                                               RTTemporalParameter parY, std::optional<RTTemporalParameter> parA,
                                               std::optional<RTTemporalParameter> parB, std::int64_t repeats,
                                               std::optional<std::uint64_t> seed)
    : _distribution(distribution),
      _parX(std::move(parX)),
      _parY(std::move(parY)),
      _parA(std::move(parA)),
      _parB(std::move(parB)),
      _repeats(repeats),
      _rng(patternSeed(seed)) {}

std::optional<double> DemandTemporalTendency::nextValue(double elapsedSeconds, std::int64_t) {
    if (isExhausted()) return std::nullopt;
    // An absent optional parameter is passed on as absent, not as 0, so sample can tell the two
    // apart.
    const std::optional<double> a = _parA ? std::optional(_parA->resolve(elapsedSeconds)) : std::nullopt;
    const std::optional<double> b = _parB ? std::optional(_parB->resolve(elapsedSeconds)) : std::nullopt;
    const double value =
        sample(_distribution, _parX.resolve(elapsedSeconds), _parY.resolve(elapsedSeconds), a, b, _rng);
    ++_callCount;
    return value;
}

}  // namespace brellin
