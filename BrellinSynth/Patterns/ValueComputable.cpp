#include "BrellinSynth/Patterns/ValueComputable.h"

#include "Platform/Precondition.h"

#include <cmath>

namespace brellin {

std::int64_t truncateToInt(double value) {
    // 2^63 is exact as a double; every double below it, above -2^63 - 1, truncates into range.
    platform::precondition(std::isfinite(value) && value < 0x1p63 && value >= -0x1p63,
                           "intCompute: the value must be finite and within the 64-bit integer range");
    return static_cast<std::int64_t>(value);
}

}  // namespace brellin
