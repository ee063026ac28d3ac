/*
 * Sets the starting random state and stores the mul/add stage.
 */
#include "BrellinSynth/Generators/Noise/NoiseBase.h"

#include "BrellinSynth/Random/SeedTicks.h"

#include <utility>

namespace brellin {

// An explicit seed of 0 still counts as given, so the tick source is not read.
NoiseBase::NoiseBase(NoiseSeedConstants constants, std::optional<std::uint64_t> seed, ValidGeneratorInput mul,
                     ValidGeneratorInput add)
    : _random(noiseStartingState(seed.has_value() ? *seed : seedTicks(), constants)),
      _mulAdd(std::move(mul), std::move(add)) {}

}  // namespace brellin
