#include "BrellinUI/KnobGesture.h"

#include <algorithm>
#include <cmath>

namespace brellin::ui {

namespace {

double heldToRange(double value, ParameterRange range) {
    // Lower first, then upper: an empty range (upper < lower) ends on upper,
    // as the knob's drag does.
    if (value <= range.lower) value = range.lower;
    return std::min(range.upper, value);
}

}  // namespace

double knobPointerAngle(double value, ParameterRange range) {
    if (range.upper <= range.lower) return -135.0;
    const double t = (value - range.lower) / (range.upper - range.lower);
    if (!(t > 0.0)) return -135.0;  // NaN rests at the start too
    return std::min(1.0, t) * 270.0 - 135.0;
}

double knobDragValue(double startValue, double startY, double currentY, double sensitivity, ParameterRange range) {
    const double delta = (startY - currentY) / sensitivity * (range.upper - range.lower);
    const double moved = startValue + delta;
    return heldToRange(std::isnan(moved) ? startValue : moved, range);
}

}  // namespace brellin::ui
