/*
 * Picks the number of decimals from the value's size, ignoring its sign, so -12.34 gets one
 * decimal like 12.34.
 */
#include "BrellinUI/ParameterFormat.h"

#include "Platform/NumberText.h"

#include <cmath>

namespace brellin::ui {

std::string formatParameterValue(double value) {
    const double magnitude = std::fabs(value);
    if (magnitude >= 1000.0) return platform::formatFixed(value, 0);
    if (magnitude >= 10.0) return platform::formatFixed(value, 1);
    return platform::formatFixed(value, 3);
}

}  // namespace brellin::ui
