#pragma once
// The stop a selector knob's value points at, shared by the cabinet and
// microphone voices.
#include <cmath>
#include <cstddef>

namespace fuzzmoor {

/// 0 for a non-finite value or one at or below 0; otherwise the value limited
/// to `lastIndex` and rounded half away from zero.
inline std::size_t selectorStop(double value, std::size_t lastIndex) {
    if (!std::isfinite(value) || value <= 0.0) return 0;
    const double limited = std::fmin(value, static_cast<double>(lastIndex));
    return static_cast<std::size_t>(std::round(limited));
}

}  // namespace fuzzmoor
