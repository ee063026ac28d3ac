/*
 * Pairs each captured bus's label with a palette colour.
 */
#include "BrellinFuzzmoorUI/Board/ScopeLegend.h"

namespace fuzzmoor::ui {

std::vector<ScopeLegendEntry> scopeLegend(const std::vector<std::int64_t>& buses,
                                          const std::function<std::string(int bus)>& labelOf) {
    std::vector<ScopeLegendEntry> entries;
    entries.reserve(buses.size());
    for (std::size_t i = 0; i < buses.size(); ++i)
        entries.push_back({labelOf(static_cast<int>(buses[i])), static_cast<int>(i % scopePaletteSize)});
    return entries;
}

}  // namespace fuzzmoor::ui
