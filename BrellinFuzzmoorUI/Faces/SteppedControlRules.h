#pragma once
// The rules of the stepped controls (the selector dial and the option
// switch), apart from any widget: which stop is current, where the dial
// points, how far a drag turns it, how a row of segments shares its width,
// and what a finished change sets off.
#include "BrellinFuzzmoorUI/ViewContext.h"

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace fuzzmoor::ui {

/// The index of the entry nearest `value` (smallest absolute difference; a
/// later entry wins only when strictly nearer, so the earlier of two equally
/// near ones is current). 0 for an empty list and for a NaN value.
int nearestIndex(std::span<const double> values, double value);

/// The dial's pointer in degrees clockwise from straight up: -135 at the
/// first stop, +135 at the last, evenly between; -135 with fewer than 2 stops.
double selectorDialAngle(int index, int count);

/// One stop per this many pixels of vertical travel.
inline constexpr double selectorStepPixels = 22.0;

/// Stops a vertical drag of `translationY` pixels (down positive) turns:
/// upwards is positive, rounded to the nearest whole step with halves away
/// from zero, so the first step comes after 11 pixels.
int selectorDragSteps(double translationY);

/// The stop a drag reaches from `startIndex`, held to 0...count - 1 (0
/// without stops).
int selectorDragTarget(int startIndex, double translationY, int count);

/// One segment of a row: its left edge and width.
struct SegmentSpan {
    double left;
    double width;
    friend bool operator==(const SegmentSpan&, const SegmentSpan&) = default;
};

/// `count` segments sharing `width` equally, `spacing` apart, left to right.
/// None for no segments; a row too narrow for its spacing gives zero widths.
std::vector<SegmentSpan> segmentSpans(double width, int count, double spacing);

/// A stepped control's change, once made: `onCommit` runs when set; then,
/// unless the control rebuilds its pedal, the edit is reported through
/// `recordEdit`. Works from its own copies, so a commit that ends the
/// control (a face rebuilt) is safe.
void commitSteppedEdit(std::function<void()> onCommit, ViewContext::RecordEdit recordEdit, bool rebuildsOnChange,
                       PedalControlGroup group, std::string label, double before, double after);

}  // namespace fuzzmoor::ui
