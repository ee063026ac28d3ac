#pragma once
// How the slider maps its travel (0 at the start, 1 at the end) to values and
// back, apart from any widget.
#include "BrellinUI/ParameterRange.h"

namespace brellin::ui {

enum class SliderTaper {
    linear,
    /// Equal ratios per equal travel; linear where the range starts at zero
    /// or below, which no geometric scale can reach.
    exponential,
};

/// Where `value` sits along the travel: 0 for a range with upper <= lower.
/// Not clamped: values outside the range give positions outside 0...1.
double sliderPosition(double value, ParameterRange range, SliderTaper taper);

/// The value at `position` along the travel.
double sliderValue(double position, ParameterRange range, SliderTaper taper);

}  // namespace brellin::ui
