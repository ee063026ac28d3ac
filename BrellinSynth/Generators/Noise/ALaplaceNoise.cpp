/*
 * Passes the noise class, form, seed, mul, add and the single dispersion input to the shared base.
 */
#include "BrellinSynth/Generators/Noise/ALaplaceNoise.h"

namespace brellin::ALaplaceNoise {

Base::Base(NoiseForm form, const Parameters& parameters)
    : DistributionNoise(NoiseClass::aLaplaceNoise, form, parameters.seed, parameters.mul, parameters.add,
                        {parameters.dispersion}) {}

}  // namespace brellin::ALaplaceNoise
