/*
 * Hands the dispersion to DistributionNoise as its single input, with laplaceNoise and the form
 * selecting the seed constants.
 */
#include "BrellinSynth/Generators/Noise/LaplaceNoise.h"

namespace brellin::LaplaceNoise {

Base::Base(NoiseForm form, const Parameters& parameters)
    : DistributionNoise(NoiseClass::laplaceNoise, form, parameters.seed, parameters.mul, parameters.add,
                        {parameters.dispersion}) {}

}  // namespace brellin::LaplaceNoise
