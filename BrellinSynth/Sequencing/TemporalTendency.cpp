/*
 * Draws one value per call from a distribution, resolving every parameter afresh for the given
 * elapsed time and counter. The random state belongs to the caller and is passed through a local
 * generator on each call.
 */
#include "BrellinSynth/Sequencing/TemporalTendency.h"

#include "BrellinSynth/Random/BrellinRandom.h"

#include <utility>

namespace brellin {

TemporalTendency::TemporalTendency(DistributionKind distribution, TemporalParameter parX, TemporalParameter parY,
                                   std::optional<TemporalParameter> parA, std::optional<TemporalParameter> parB,
                                   std::int64_t repeats)
    : TemporalAlgorithmBase(repeats),
      _distribution(distribution),
      _parX(std::move(parX)),
      _parY(std::move(parY)),
      _parA(std::move(parA)),
      _parB(std::move(parB)) {}

std::optional<double> TemporalTendency::nextValue(double elapsed, std::int64_t counter, std::uint64_t& rng) {
    // Returns before anything is drawn, so an exhausted tendency leaves the caller's random state
    // untouched.
    if (isExhausted()) return std::nullopt;
    const double x = _parX.resolve(elapsed, counter);
    const double y = _parY.resolve(elapsed, counter);
    // An absent parameter reaches sample as nullopt, not as zero.
    std::optional<double> a;
    std::optional<double> b;
    if (_parA) a = _parA->resolve(elapsed, counter);
    if (_parB) b = _parB->resolve(elapsed, counter);
    // The caller's state as it stands, zero included: the draw steps it in place.
    BrellinRandom random(1);
    random.setState(rng);
    const double value = sample(_distribution, x, y, a, b, random);
    // Without this, the next call would start again from the same state.
    rng = random.state();
    return delivered(value);
}

}  // namespace brellin
