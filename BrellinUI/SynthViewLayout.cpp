#include "BrellinUI/SynthViewLayout.h"

#include <algorithm>
#include <cmath>

namespace brellin::ui {

SynthViewGrid synthViewGrid(double width) {
    constexpr double step = brellinSynthViewColumnMinWidth + brellinSynthViewGridSpacing;
    const double fitting = std::floor((width + brellinSynthViewGridSpacing) / step);
    if (!(fitting >= 1.0)) return {};  // also a width that is no number
    // Capped far beyond any screen, so the count always converts.
    const int columns = static_cast<int>(std::min(fitting, 10000.0));
    return {columns, (width - (columns - 1) * brellinSynthViewGridSpacing) / columns};
}

SynthViewCell synthViewCell(int index, const SynthViewGrid& grid, double rowHeight) {
    const int row = index / grid.columns;
    const int column = index % grid.columns;
    return {column * (grid.columnWidth + brellinSynthViewGridSpacing), row * (rowHeight + brellinSynthViewGridSpacing)};
}

}  // namespace brellin::ui
