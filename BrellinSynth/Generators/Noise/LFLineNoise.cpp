/*
 * Draws the end of the first line and moves the line on by whole periods.
 */
#include "BrellinSynth/Generators/Noise/LFLineNoise.h"

#include <algorithm>

namespace brellin::LFLineNoise {

Base::Base(NoiseForm form, const Parameters& parameters)
    : LFNoiseBase(NoiseClass::lfLineNoise, form, parameters), _endValue(nextBipolar()) {}

void Base::advance(std::uint64_t periods) noexcept {
    const std::uint64_t kept = std::min<std::uint64_t>(periods, 2);
    // Five periods jump three states, then two shifts leave draws 4 and 5 as the ends.
    _random.setState(BrellinRandom::jumped(_random.state(), periods - kept));
    for (std::uint64_t k = 0; k < kept; ++k) shift();
}

}  // namespace brellin::LFLineNoise
