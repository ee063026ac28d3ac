#pragma once
// The synth panel's grid, apart from any widget: as many columns of at least
// the minimum width as the width holds (always one), sharing the width
// between them, cells placed row by row.

namespace brellin::ui {

inline constexpr double brellinSynthViewColumnMinWidth = 120;
inline constexpr double brellinSynthViewGridSpacing = 16;
inline constexpr double brellinSynthViewItemSpacing = 6;
inline constexpr double brellinSynthViewDefaultMin = 0;
inline constexpr double brellinSynthViewDefaultMax = 1;
/// The grid's inset from the scrolling area's edges.
inline constexpr double brellinSynthViewMargin = 16;

struct SynthViewGrid {
    int columns = 1;
    double columnWidth = brellinSynthViewColumnMinWidth;
};

/// The columns over `width` (inside the margins). A width narrower than one
/// column still gets one column of the minimum width.
SynthViewGrid synthViewGrid(double width);

struct SynthViewCell {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const SynthViewCell&, const SynthViewCell&) = default;
};

/// Where cell `index` starts (inside the margins), rows `rowHeight` tall.
SynthViewCell synthViewCell(int index, const SynthViewGrid& grid, double rowHeight);

}  // namespace brellin::ui
