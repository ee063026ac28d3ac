#include "BrellinSynth/Generators/Grains/GranularBase.h"

#include "BrellinSynth/Random/SeedTicks.h"

namespace brellin {

GranularBase::GranularBase(std::optional<std::uint64_t> seed) : _random(seed.has_value() ? *seed : seedTicks()) {}

}  // namespace brellin
