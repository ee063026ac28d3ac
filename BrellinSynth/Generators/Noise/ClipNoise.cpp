/*
 * Builds the two-valued noise on the plain noise base, seeded by class and form.
 */
#include "BrellinSynth/Generators/Noise/ClipNoise.h"

namespace brellin::ClipNoise {

Base::Base(NoiseForm form, const Parameters& parameters)
    : NoiseBase(noiseSeedConstants(NoiseClass::clipNoise, form), parameters.seed, parameters.mul, parameters.add) {}

}  // namespace brellin::ClipNoise
