/*
 * Draws the curve's three starting points and moves them on by whole periods.
 */
#include "BrellinSynth/Generators/Noise/LFCurveNoise.h"

#include <algorithm>

namespace brellin::LFCurveNoise {

Base::Base(NoiseForm form, const Parameters& parameters)
    : LFNoiseBase(NoiseClass::lfCurveNoise, form, parameters),
      _y0(nextBipolar()),
      _y1(nextBipolar()),
      _y2(nextBipolar()) {}

void Base::advance(std::uint64_t periods) noexcept {
    const std::uint64_t kept = std::min<std::uint64_t>(periods, 3);
    // Ten periods jump seven states and shift three times, leaving draws 8, 9 and 10 as y0, y1 and
    // y2.
    _random.setState(BrellinRandom::jumped(_random.state(), periods - kept));
    for (std::uint64_t k = 0; k < kept; ++k) shift();
}

}  // namespace brellin::LFCurveNoise
