/*
 * Passes density to the shared shell as its only input, which draw tests before using it.
 */
#include "BrellinSynth/Generators/Noise/ExponentialNoise.h"

namespace brellin::ExponentialNoise {

Base::Base(NoiseForm form, const Parameters& parameters)
    : DistributionNoise(NoiseClass::exponentialNoise, form, parameters.seed, parameters.mul, parameters.add,
                        {parameters.density}) {}

}  // namespace brellin::ExponentialNoise
