#include "BrellinUI/XYPadRules.h"

#include <cmath>

namespace brellin::ui {

namespace {

bool isUsableLength(double length) { return std::isfinite(length) && length > 0.0; }

}  // namespace

double xyPadPosition(double value, ParameterRange range) {
    if (range.upper <= range.lower) return 0.0;
    const double t = (value - range.lower) / (range.upper - range.lower);
    if (!(t > 0.0)) return 0.0;  // NaN rests at the start too
    return t > 1.0 ? 1.0 : t;
}

std::optional<XYPoint> xyPadWrite(double pointerX, double pointerY, double width, double height,
                                  ParameterRange xRange, ParameterRange yRange) {
    if (!isUsableLength(width) || !isUsableLength(height)) return std::nullopt;
    const double nx = pointerX / width;
    const double ny = pointerY / height;
    // A pointer that gives no number (it never should) counts as the lower ends.
    const double fx = !(nx > 0.0) ? 0.0 : (nx > 1.0 ? 1.0 : nx);
    const double fy = !(ny > 0.0) ? (std::isnan(ny) ? 0.0 : 1.0) : (ny > 1.0 ? 0.0 : 1.0 - ny);
    return XYPoint{xRange.lower + (xRange.upper - xRange.lower) * fx,
                   yRange.lower + (yRange.upper - yRange.lower) * fy};
}

}  // namespace brellin::ui
