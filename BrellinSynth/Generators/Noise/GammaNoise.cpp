/*
 * Passes shape to the shared shell as its only input, read once for each pull.
 */
#include "BrellinSynth/Generators/Noise/GammaNoise.h"

namespace brellin::GammaNoise {

Base::Base(NoiseForm form, const Parameters& parameters)
    : DistributionNoise(NoiseClass::gammaNoise, form, parameters.seed, parameters.mul, parameters.add,
                        {parameters.shape}) {}

}  // namespace brellin::GammaNoise
