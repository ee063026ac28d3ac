/*
 * Passes lo and hi to the distribution base in the order draw reads them, in[0] then in[1].
 */
#include "BrellinSynth/Generators/Noise/UniformNoise.h"

namespace brellin::UniformNoise {

Base::Base(NoiseForm form, const Parameters& parameters)
    : DistributionNoise(NoiseClass::uniformNoise, form, parameters.seed, parameters.mul, parameters.add,
                        {parameters.lo, parameters.hi}) {}

}  // namespace brellin::UniformNoise
