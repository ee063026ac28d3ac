/*
 * Picks one parameter per call from the stepped random state and resolves only that one; a spent
 * or empty list returns before the state moves.
 */
#include "BrellinSynth/Sequencing/TemporalRandomPick.h"

#include "BrellinSynth/Random/BrellinRandom.h"

#include <utility>

namespace brellin {

TemporalRandomPick::TemporalRandomPick(std::vector<TemporalParameter> values, std::int64_t repeats)
    : TemporalAlgorithmBase(repeats), _values(std::move(values)) {}

std::optional<double> TemporalRandomPick::nextValue(double elapsed, std::int64_t counter, std::uint64_t& rng) {
    if (isExhausted() || _values.empty()) return std::nullopt;
    rng = BrellinRandom::step(rng);
    // A state of 17 with 5 values picks index 2.
    const std::uint64_t index = rng % static_cast<std::uint64_t>(_values.size());
    return delivered(_values[index].resolve(elapsed, counter));
}

}  // namespace brellin
