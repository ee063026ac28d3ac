/*
 * Passes lo and hi to the shared shell in the order draw hands them to highBiased.
 */
#include "BrellinSynth/Generators/Noise/HpRandNoise.h"

namespace brellin::HpRandNoise {

Base::Base(NoiseForm form, const Parameters& parameters)
    : DistributionNoise(NoiseClass::hpRandNoise, form, parameters.seed, parameters.mul, parameters.add,
                        {parameters.lo, parameters.hi}) {}

}  // namespace brellin::HpRandNoise
