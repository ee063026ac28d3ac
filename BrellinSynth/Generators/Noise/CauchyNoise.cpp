/*
 * Passes mean and spread as inputs reread on each pull, while posOnly is a plain flag fixed at
 * construction.
 */
#include "BrellinSynth/Generators/Noise/CauchyNoise.h"

namespace brellin::CauchyNoise {

Base::Base(NoiseForm form, const Parameters& parameters)
    : DistributionNoise(NoiseClass::cauchyNoise, form, parameters.seed, parameters.mul, parameters.add,
                        {parameters.mean, parameters.spread}),
      _posOnly(parameters.posOnly) {}

}  // namespace brellin::CauchyNoise
