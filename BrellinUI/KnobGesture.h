#pragma once
// The knob's two rules, apart from any widget: where its pointer points and
// what a vertical drag sets.
#include "BrellinUI/ParameterRange.h"

namespace brellin::ui {

/// The pointer's angle in degrees, clockwise from straight up: -135 at the
/// lower end (and for anything below it, or for a range with upper <= lower),
/// +135 at the upper end and above.
double knobPointerAngle(double value, ParameterRange range);

/// The value a drag sets: the value at the drag's origin plus the vertical
/// travel since then (up raises it) over `sensitivity` pixels per whole
/// range, held to the range. Computed from the origin, never from the last
/// move, so the value follows the pointer without drift. A travel that gives
/// no number (no sensitivity) leaves the origin's value, held to the range.
double knobDragValue(double startValue, double startY, double currentY, double sensitivity, ParameterRange range);

}  // namespace brellin::ui
