/*
 * Passes lo and hi to the shared shell in the order draw hands them to exponentialRange.
 */
#include "BrellinSynth/Generators/Noise/ExpRandNoise.h"

namespace brellin::ExpRandNoise {

Base::Base(NoiseForm form, const Parameters& parameters)
    : DistributionNoise(NoiseClass::expRandNoise, form, parameters.seed, parameters.mul, parameters.add,
                        {parameters.lo, parameters.hi}) {}

}  // namespace brellin::ExpRandNoise
