/*
 * Holds the arithmetic for controls that rest on a list of stops, and the order of effects once a
 * change is finished. A drag becomes whole steps in selectorDragSteps; selectorDragTarget adds
 * them to the stop where the drag began and holds the sum to the list. Nothing is kept between
 * calls.
 */
#include "BrellinFuzzmoorUI/Faces/SteppedControlRules.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace fuzzmoor::ui {

int nearestIndex(std::span<const double> values, double value) {
    if (values.empty() || std::isnan(value)) return 0;
    std::size_t best = 0;
    double bestDistance = std::fabs(values[0] - value);
    for (std::size_t i = 1; i < values.size(); ++i) {
        const double distance = std::fabs(values[i] - value);
        // A NaN distance (an entry that is no number) never wins; a first
        // entry that is no number loses to any that is.
        if (distance < bestDistance || (std::isnan(bestDistance) && !std::isnan(distance))) {
            best = i;
            bestDistance = distance;
        }
    }
    return static_cast<int>(best);
}

double selectorDialAngle(int index, int count) {
    if (count < 2) return -135.0;
    // Five stops have four gaps of 67.5 degrees, so index 1 points at -67.5 and index 2 straight
    // up.
    return -135.0 + 270.0 * static_cast<double>(index) / static_cast<double>(count - 1);
}

int selectorDragSteps(double translationY) {
    const double steps = std::round(translationY / -selectorStepPixels);  // std::round: halves away from zero
    if (!std::isfinite(steps)) return 0;
    // Held to a range an int can hold before the cast, which is undefined for larger doubles.
    return static_cast<int>(std::clamp(steps, -1e6, 1e6));
}

int selectorDragTarget(int startIndex, double translationY, int count) {
    if (count <= 0) return 0;
    const long target = static_cast<long>(startIndex) + selectorDragSteps(translationY);
    return static_cast<int>(std::clamp<long>(target, 0, count - 1));
}

std::vector<SegmentSpan> segmentSpans(double width, int count, double spacing) {
    std::vector<SegmentSpan> spans;
    if (count <= 0) return spans;
    // A width of 100 with 3 segments 2 apart gives (100 - 4) / 3 = 32 each, with left edges 0, 34
    // and 68.
    const double share = std::max(0.0, (width - spacing * (count - 1)) / count);
    spans.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) spans.push_back({i * (share + spacing), share});
    return spans;
}

void commitSteppedEdit(std::function<void()> onCommit, ViewContext::RecordEdit recordEdit, bool rebuildsOnChange,
                       PedalControlGroup group, std::string label, double before, double after) {
    if (onCommit) onCommit();
    if (!rebuildsOnChange && recordEdit) recordEdit(group, label, before, after);
}

}  // namespace fuzzmoor::ui
