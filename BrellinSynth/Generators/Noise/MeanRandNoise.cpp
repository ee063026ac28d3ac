/*
 * Passes lo and hi, in that order, as the two inputs of DistributionNoise, under meanRandNoise's
 * seed constants.
 */
#include "BrellinSynth/Generators/Noise/MeanRandNoise.h"

namespace brellin::MeanRandNoise {

Base::Base(NoiseForm form, const Parameters& parameters)
    : DistributionNoise(NoiseClass::meanRandNoise, form, parameters.seed, parameters.mul, parameters.add,
                        {parameters.lo, parameters.hi}) {}

}  // namespace brellin::MeanRandNoise
