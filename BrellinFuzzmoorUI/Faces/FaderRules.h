#pragma once
// The vertical fader's rules, apart from the widget: how much of the groove
// is lit, where the thumb sits, what a pointer height sets and the text
// under the fader.
#include "BrellinUI/ParameterRange.h"

#include <string>

namespace fuzzmoor::ui {

/// The value as the fader shows it: held to the range (the lower end for NaN).
double faderShownValue(double value, brellin::ui::ParameterRange range);

/// The lit share of the groove, 0...1: the shown value's place in the range;
/// 0 for a range of one value (or a reversed one).
double faderFillFraction(double value, brellin::ui::ParameterRange range);

/// The thumb's centre above the area's bottom: the fill height, kept 2
/// pixels from either end of an area `areaHeight` tall.
double faderThumbCentre(double fillHeight, double areaHeight);

/// The value a pointer at `y` (down from the area's top) sets: the top is
/// the upper end, the bottom the lower, linear between; pointers beyond
/// either end are held to it. An area of no height gives the lower end (the
/// fader writes nothing then).
double faderValueAt(double y, double areaHeight, brellin::ui::ParameterRange range);

/// The shown value with two decimals when the range spans less than 5,
/// else none ("0.50", "440").
std::string faderValueText(double value, brellin::ui::ParameterRange range);

}  // namespace fuzzmoor::ui
