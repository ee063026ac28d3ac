#pragma once
// The XY pad's rules, apart from any widget: where a value puts the puck and
// what a pointer on the pad writes.
#include "BrellinUI/ParameterRange.h"

#include <optional>

namespace brellin::ui {

/// A point of the pad's two values, horizontal first.
struct XYPoint {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const XYPoint&, const XYPoint&) = default;
};

/// Where `value` puts the puck along an axis, 0 to 1: 0 for a range with
/// upper <= lower and for a value that gives no number, held at the ends
/// for values outside the range.
double xyPadPosition(double value, ParameterRange range);

/// The two values a pointer at (`pointerX`, `pointerY`) in a pad of
/// `width` x `height` writes: left to right across the horizontal range, the
/// top edge the upper end of the vertical one, held at the ends beyond the
/// pad. None for a pad without area or of no finite size, which has no point
/// to map to (a collapsed pad must never write NaN to a parameter).
std::optional<XYPoint> xyPadWrite(double pointerX, double pointerY, double width, double height,
                                  ParameterRange xRange, ParameterRange yRange);

}  // namespace brellin::ui
