/*
 * Passes dispersion to the shared shell as the only input, which draw reads as in[0].
 */
#include "BrellinSynth/Generators/Noise/HcosNoise.h"

namespace brellin::HcosNoise {

Base::Base(NoiseForm form, const Parameters& parameters)
    : DistributionNoise(NoiseClass::hcosNoise, form, parameters.seed, parameters.mul, parameters.add,
                        {parameters.dispersion}) {}

}  // namespace brellin::HcosNoise
