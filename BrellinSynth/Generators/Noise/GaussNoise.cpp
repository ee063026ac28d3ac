/*
 * Passes dev before mean; draw swaps them for gauss, so the two orders must change together.
 */
#include "BrellinSynth/Generators/Noise/GaussNoise.h"

namespace brellin::GaussNoise {

Base::Base(NoiseForm form, const Parameters& parameters)
    : DistributionNoise(NoiseClass::gaussNoise, form, parameters.seed, parameters.mul, parameters.add,
                        {parameters.dev, parameters.mean}) {}

}  // namespace brellin::GaussNoise
