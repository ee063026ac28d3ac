/*
 * Passes the mean to the distribution base as its single input, which draw reads as in[0].
 */
#include "BrellinSynth/Generators/Noise/PoissonNoise.h"

namespace brellin::PoissonNoise {

Base::Base(NoiseForm form, const Parameters& parameters)
    : DistributionNoise(NoiseClass::poissonNoise, form, parameters.seed, parameters.mul, parameters.add,
                        {parameters.mean}) {}

}  // namespace brellin::PoissonNoise
