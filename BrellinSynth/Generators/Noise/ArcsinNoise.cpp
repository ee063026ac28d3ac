/*
 * Hands the arcsine family's seed row and its single input, dispersion, to the shared distribution
 * shell.
 */
#include "BrellinSynth/Generators/Noise/ArcsinNoise.h"

namespace brellin::ArcsinNoise {

Base::Base(NoiseForm form, const Parameters& parameters)
    : DistributionNoise(NoiseClass::arcsinNoise, form, parameters.seed, parameters.mul, parameters.add,
                        {parameters.dispersion}) {}

}  // namespace brellin::ArcsinNoise
