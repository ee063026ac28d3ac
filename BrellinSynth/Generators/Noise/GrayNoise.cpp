#include "BrellinSynth/Generators/Noise/GrayNoise.h"

#include <algorithm>
#include <bit>

namespace brellin::GrayNoise {

Base::Base(NoiseForm form, const Parameters& parameters)
    : NoiseBase(noiseSeedConstants(NoiseClass::grayNoise, form), parameters.seed, parameters.mul, parameters.add) {}

double Base::nextValue() noexcept {
    const unsigned bit = static_cast<unsigned>(nextState() & 31u);
    // Flipping bit 31 flips the sign of the two's-complement counter.
    _counter = std::bit_cast<std::int32_t>(std::bit_cast<std::uint32_t>(_counter) ^ (std::uint32_t{1} << bit));
    // Scaled by 1 / (2^31 - 1), so only -2^31 lies beyond -1 and is clamped.
    const double value = static_cast<double>(_counter) * 4.656612875245797e-10;
    return std::max(std::min(value, 1.0), -1.0);
}

}  // namespace brellin::GrayNoise
