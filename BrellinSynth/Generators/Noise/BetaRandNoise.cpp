/*
 * Passes four inputs to the shared shell; draw indexes them by position, so lo, hi, alpha, beta
 * must keep this order.
 */
#include "BrellinSynth/Generators/Noise/BetaRandNoise.h"

namespace brellin::BetaRandNoise {

Base::Base(NoiseForm form, const Parameters& parameters)
    : DistributionNoise(NoiseClass::betaRandNoise, form, parameters.seed, parameters.mul, parameters.add,
                        {parameters.lo, parameters.hi, parameters.alpha, parameters.beta}) {}

}  // namespace brellin::BetaRandNoise
