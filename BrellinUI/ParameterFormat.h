#pragma once
// The value text of the knob, the slider and the XY pad: three decimals for
// small values, one from 10 up and none from 1000 up, chosen from the value
// before rounding (so 999.96 reads "1000.0"). Locale-free.
#include <string>

namespace brellin::ui {

std::string formatParameterValue(double value);

}  // namespace brellin::ui
