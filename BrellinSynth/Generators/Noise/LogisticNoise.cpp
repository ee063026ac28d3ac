/*
 * Passes the dispersion as the single input, which draw reads as in[0] for each logistic value.
 */
#include "BrellinSynth/Generators/Noise/LogisticNoise.h"

namespace brellin::LogisticNoise {

Base::Base(NoiseForm form, const Parameters& parameters)
    : DistributionNoise(NoiseClass::logisticNoise, form, parameters.seed, parameters.mul, parameters.add,
                        {parameters.dispersion}) {}

}  // namespace brellin::LogisticNoise
