/*
 * Converts between a fader's value, its place on the groove and its text, with the shown value
 * held to the range first.
 */
#include "BrellinFuzzmoorUI/Faces/FaderRules.h"

#include "Platform/NumberText.h"

#include <algorithm>
#include <cmath>

namespace fuzzmoor::ui {

namespace {
constexpr double thumbInset = 2.0;
}

double faderShownValue(double value, brellin::ui::ParameterRange range) {
    if (std::isnan(value)) return range.lower;
    // With a reversed range this order gives the lower end, where std::clamp would be undefined.
    return std::max(range.lower, std::min(value, range.upper));
}

double faderFillFraction(double value, brellin::ui::ParameterRange range) {
    const double span = range.upper - range.lower;
    // The negated test also catches a NaN span, so the division below never sees one.
    if (!(span > 0.0) || !std::isfinite(span)) return 0.0;
    return (faderShownValue(value, range) - range.lower) / span;
}

double faderThumbCentre(double fillHeight, double areaHeight) {
    // An area shorter than the insets keeps the thumb at its middle.
    if (areaHeight < 2.0 * thumbInset) return areaHeight / 2.0;
    // In an area 100 tall, a fill of 0 puts the thumb at 2 and a full one at 98.
    return std::clamp(fillHeight, thumbInset, areaHeight - thumbInset);
}

double faderValueAt(double y, double areaHeight, brellin::ui::ParameterRange range) {
    if (!(areaHeight > 0.0)) return range.lower;
    if (!(y < areaHeight)) return range.lower;  // NaN too
    if (y <= 0.0) return range.upper;               // the ends exactly, whatever the rounding between
    // For a range of 0 to 10, y = 25 of 100 gives 7.5.
    return range.lower + (range.upper - range.lower) * (1.0 - y / areaHeight);
}

std::string faderValueText(double value, brellin::ui::ParameterRange range) {
    return platform::formatFixed(faderShownValue(value, range), range.upper - range.lower < 5.0 ? 2 : 0);
}

}  // namespace fuzzmoor::ui
