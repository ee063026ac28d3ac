/*
 * Converts between slider travel and values; the two functions undo each other when given the same
 * taper and a range with lower below upper.
 */
#include "BrellinUI/SliderTaper.h"

#include <cmath>

namespace brellin::ui {

double sliderPosition(double value, ParameterRange range, SliderTaper taper) {
    if (!(range.lower < range.upper)) return 0.0;
    // In 20...20000 a value of 200 gives ln 10 / ln 1000, a third of the travel.
    if (taper == SliderTaper::exponential && range.lower > 0.0)
        return std::log(value / range.lower) / std::log(range.upper / range.lower);
    return (value - range.lower) / (range.upper - range.lower);
}

double sliderValue(double position, ParameterRange range, SliderTaper taper) {
    if (taper == SliderTaper::exponential && range.lower > 0.0 && range.lower < range.upper)
        return range.lower * std::pow(range.upper / range.lower, position);
    return position * (range.upper - range.lower) + range.lower;
}

}  // namespace brellin::ui
