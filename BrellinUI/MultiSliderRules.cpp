/*
 * Checks a run of buffer samples before it is edited, and converts both ways between a sample's
 * value and its bar. A sample is first brought into the range, then turned into a rectangle; in
 * the other direction a pointer position becomes a bar index and a new value. The functions share
 * no state, and the divisions by upper minus lower rely on the lower < upper that
 * checkMultiSliderRun enforces.
 */
#include "BrellinUI/MultiSliderRules.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace brellin::ui {

void checkMultiSliderRun(std::int64_t startIndex, std::int64_t count, int channelCount, std::int64_t bufferFrames,
                         ParameterRange range) {
    if (startIndex < 0) throw std::invalid_argument("multi-slider: startIndex must not be negative");
    if (count <= 0) throw std::invalid_argument("multi-slider: count must be at least 1");
    if (channelCount != 1) throw std::invalid_argument("multi-slider: the buffer must be mono");
    // Subtracting from the maximum keeps the test itself from overflowing; count is known to be
    // positive here, so the sum in the last check is defined.
    if (startIndex > std::numeric_limits<std::int64_t>::max() - count)
        throw std::invalid_argument("multi-slider: startIndex + count overflows");
    if (!(range.lower < range.upper)) throw std::invalid_argument("multi-slider: the range's lower must be below upper");
    if (bufferFrames < startIndex + count)
        throw std::invalid_argument("multi-slider: startIndex + count lies beyond the buffer's frames");
}

double multiSliderHeldValue(double sample, ParameterRange range) {
    if (!(sample > range.lower)) return range.lower;
    return std::min(range.upper, sample);
}

BarRect multiSliderBar(std::int64_t index, std::int64_t count, double width, double height, double value,
                       ParameterRange range) {
    const double barWidth = width / static_cast<double>(count);
    const double barHeight = (value - range.lower) / (range.upper - range.lower) * height;
    // For index 3 of 10 in a 100 x 80 area, value 0.25 of a 0 to 1 range: left 31, top 60, width
    // 8, height 20.
    return {static_cast<double>(index) * barWidth + 1.0, height - barHeight, std::max(barWidth - 2.0, 1.0),
            barHeight};
}

bool multiSliderAreaUsable(double width, double height) {
    return std::isfinite(width) && width > 0.0 && std::isfinite(height) && height > 0.0;
}

std::optional<MultiSliderEdit> multiSliderEdit(double x, double y, double width, double height, std::int64_t count,
                                               ParameterRange range) {
    if (!multiSliderAreaUsable(width, height) || count <= 0) return std::nullopt;
    const double bars = x / (width / static_cast<double>(count));
    // Truncated toward zero, so (-1, 0) is bar 0; checked as a double first,
    // so the conversion is always defined.
    if (!(bars > -1.0) || !(bars < static_cast<double>(count))) return std::nullopt;
    const auto bar = static_cast<std::int64_t>(bars);
    const double held = std::clamp(std::isnan(y) ? height : y, 0.0, height);
    // y grows downward, hence the inversion: y 20 of height 80 in a 0 to 1 range gives 0.75.
    return MultiSliderEdit{bar, range.lower + (range.upper - range.lower) * (1.0 - held / height)};
}

}  // namespace brellin::ui
