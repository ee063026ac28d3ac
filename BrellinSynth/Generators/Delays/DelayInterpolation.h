#pragma once
// How a delay ring is read at a fractional delay. The comb and allpass filters
// read their rings the same way.
#include <cstdint>

namespace brellin {

enum class DelayInterpolation : std::uint8_t {
    none,     ///< the whole samples of the delay: the fraction is dropped
    linear,   ///< a straight line between the two neighbouring samples
    cubic,    ///< Catmull-Rom through the four samples around the delay
    allpass,  ///< a first-order allpass: flat in level, keeps its last output
};

}  // namespace brellin
