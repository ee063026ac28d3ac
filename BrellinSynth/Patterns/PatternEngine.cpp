/*
 * Settles a random engine's seed, reading the tick source only when none is given.
 */
#include "BrellinSynth/Patterns/PatternEngine.h"

#include "BrellinSynth/Random/SeedTicks.h"

namespace brellin {

std::uint64_t patternSeed(std::optional<std::uint64_t> seed) noexcept { return seed ? *seed : seedTicks(); }

}  // namespace brellin
