/*
 * Passes lo before hi, the order draw relies on when it reads in[0] and in[1].
 */
#include "BrellinSynth/Generators/Noise/LpRandNoise.h"

namespace brellin::LpRandNoise {

Base::Base(NoiseForm form, const Parameters& parameters)
    : DistributionNoise(NoiseClass::lpRandNoise, form, parameters.seed, parameters.mul, parameters.add,
                        {parameters.lo, parameters.hi}) {}

}  // namespace brellin::LpRandNoise
