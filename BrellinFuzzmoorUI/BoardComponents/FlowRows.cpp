/*
 * Breaks a list of child sizes into rows and sums the rows' outer size, with no state and no Qt
 * types.
 */
#include "BrellinFuzzmoorUI/BoardComponents/FlowRows.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace fuzzmoor::ui {

namespace {
constexpr double defaultWidthLimit = 1200;
}

double flowWidthLimit(std::optional<double> proposedWidth) {
    if (proposedWidth && std::isfinite(*proposedWidth) && *proposedWidth > 0) return *proposedWidth;
    return defaultWidthLimit;
}

std::vector<FlowRow> flowRows(std::span<const FlowSize> children, double maxWidth, double horizontalSpacing) {
    std::vector<FlowRow> rows;
    FlowRow current;
    for (std::size_t i = 0; i < children.size(); ++i) {
        const FlowSize size = children[i];
        const FlowItem item{static_cast<int>(i), size};
        // With limit 100, spacing 10 and widths 50, 40 and 30, the first two make exactly 100 and
        // stay together; the third would make 140 and starts a row. The check for an empty row
        // lets an overwide child in and keeps empty rows out of the result.
        if (!current.items.empty() && current.width + horizontalSpacing + size.width > maxWidth) {
            rows.push_back(std::move(current));
            // Moving out the items leaves the old width and height behind, so the row is reset
            // whole.
            current = FlowRow{};
        }
        current.width = current.items.empty() ? size.width : current.width + horizontalSpacing + size.width;
        current.height = std::max(current.height, size.height);
        current.items.push_back(item);
    }
    if (!current.items.empty()) rows.push_back(std::move(current));
    return rows;
}

FlowSize flowSize(std::span<const FlowRow> rows, double verticalSpacing) {
    FlowSize size;
    for (const FlowRow& row : rows) {
        size.width = std::max(size.width, row.width);
        size.height += row.height;
    }
    if (rows.size() > 1) size.height += verticalSpacing * static_cast<double>(rows.size() - 1);
    return size;
}

}  // namespace fuzzmoor::ui
