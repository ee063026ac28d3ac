#pragma once
// The multi-slider's rules, apart from any widget: which runs of a buffer it
// may edit, how a sample shows as a bar, and what a pointer sets.
#include "BrellinUI/ParameterRange.h"

#include <cstdint>
#include <optional>

namespace brellin::ui {

/// Throws std::invalid_argument naming the first broken condition, checked
/// in this order: `startIndex` >= 0; `count` > 0; a mono buffer;
/// `startIndex` + `count` within a signed 64-bit count; lower < upper; the
/// run inside the buffer's `bufferFrames`.
void checkMultiSliderRun(std::int64_t startIndex, std::int64_t count, int channelCount, std::int64_t bufferFrames,
                         ParameterRange range);

/// A sample as its bar holds it: lower for anything at or below lower (and
/// for a sample that is no number), upper for anything above upper.
double multiSliderHeldValue(double sample, ParameterRange range);

struct BarRect {
    double left = 0.0;
    double top = 0.0;
    double width = 0.0;
    double height = 0.0;
    friend bool operator==(const BarRect&, const BarRect&) = default;
};

/// Bar `index` of `count` standing on the bottom of a `width` x `height`
/// area, its height `value`'s share of the range: a 1-pixel gap on each side,
/// never narrower than 1 pixel.
BarRect multiSliderBar(std::int64_t index, std::int64_t count, double width, double height, double value,
                       ParameterRange range);

/// Whether a pointer on an area of this size can mean anything: a collapsed
/// or unmeasurable area maps no pointer to a bar or a value (it would give
/// an undefined index and NaN values).
bool multiSliderAreaUsable(double width, double height);

struct MultiSliderEdit {
    std::int64_t bar = 0;
    double value = 0.0;
    friend bool operator==(const MultiSliderEdit&, const MultiSliderEdit&) = default;
};

/// What a pointer at (`x`, `y`) sets on a usable area: the bar under it (a
/// pointer less than a bar's width left of the area still edits bar 0) to
/// the height of the pointer, held to the area (the top edge upper, the
/// bottom lower). None beside the bars.
std::optional<MultiSliderEdit> multiSliderEdit(double x, double y, double width, double height, std::int64_t count,
                                               ParameterRange range);

}  // namespace brellin::ui
