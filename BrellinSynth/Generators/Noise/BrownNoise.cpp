#include "BrellinSynth/Generators/Noise/BrownNoise.h"

#include <algorithm>
#include <cstdint>

namespace brellin::BrownNoise {

Base::Base(NoiseForm form, const Parameters& parameters)
    : NoiseBase(noiseSeedConstants(NoiseClass::brownNoise, form), parameters.seed, parameters.mul, parameters.add) {}

double Base::walk(double from, double bipolar) noexcept {
    return std::max(std::min(from + 0.125 * bipolar, 1.0), -1.0);
}

void Base::fillAudio(const SynthGraph&, int count, double* out) noexcept {
    // The walk and the random state in locals, so the stores to `out`
    // cannot send them back to memory every sample.
    double x = _prev;
    std::uint64_t state = _random.state();
    for (int i = 0; i < count; ++i) {
        state = BrellinRandom::step(state);
        out[i] = x = walk(x, bipolarOf(state));
    }
    _random.setState(state);
    _prev = x;
}

}  // namespace brellin::BrownNoise
