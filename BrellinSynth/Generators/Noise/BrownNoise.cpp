#include "BrellinSynth/Generators/Noise/BrownNoise.h"

#include <algorithm>

namespace brellin::BrownNoise {

Base::Base(NoiseForm form, const Parameters& parameters)
    : NoiseBase(noiseSeedConstants(NoiseClass::brownNoise, form), parameters.seed, parameters.mul, parameters.add) {}

double Base::step(double from) noexcept { return std::max(std::min(from + 0.125 * nextBipolar(), 1.0), -1.0); }

void Base::fillAudio(const SynthGraph&, int count, double* out) noexcept {
    double x = _prev;
    for (int i = 0; i < count; ++i) out[i] = x = step(x);
    _prev = x;
}

}  // namespace brellin::BrownNoise
