#pragma once
// The flow layout's rules apart from Qt: children side by side in rows, left
// to right, a new row when the next child would make the row strictly wider
// than the limit, like words in a paragraph. A child is never shrunk or
// split: one wider than the limit stands alone in its row.
#include <optional>
#include <span>
#include <vector>

namespace fuzzmoor::ui {

struct FlowSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const FlowSize&, const FlowSize&) = default;
};

/// One child in its row: its position among the children and its size.
struct FlowItem {
    int index = 0;
    FlowSize size;
    friend bool operator==(const FlowItem&, const FlowItem&) = default;
};

struct FlowRow {
    std::vector<FlowItem> items;
    /// The children's widths and the spacings between them.
    double width = 0;
    /// The tallest child's height.
    double height = 0;
};

/// The width rows break at: the proposed width when there is one, above 0
/// and finite; 1200 otherwise (none, 0, negative, infinite, NaN).
double flowWidthLimit(std::optional<double> proposedWidth);

/// The children in rows, in order, breaking at `maxWidth` as given (pass it
/// through flowWidthLimit first).
std::vector<FlowRow> flowRows(std::span<const FlowSize> children, double maxWidth, double horizontalSpacing);

/// The widest row by the rows' heights with `verticalSpacing` between them;
/// 0 x 0 without rows. The width may exceed the limit the rows broke at.
FlowSize flowSize(std::span<const FlowRow> rows, double verticalSpacing);

}  // namespace fuzzmoor::ui
