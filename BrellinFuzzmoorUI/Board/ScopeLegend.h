#pragma once
// What the output scope's legend says, apart from any widget: one entry per
// captured bus in capture order, its label as the rig names that bus, and
// its colour as a place in the scope's four-colour palette, so that each
// legend dot matches the trace the oscilloscope draws for the same lane.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fuzzmoor::ui {

/// The scope's palette repeats after this many lanes.
inline constexpr int scopePaletteSize = 4;

struct ScopeLegendEntry {
    std::string label;
    /// 0 ... scopePaletteSize - 1: cyan, orange, green, yellow.
    int colourIndex = 0;
    friend bool operator==(const ScopeLegendEntry&, const ScopeLegendEntry&) = default;
};

/// Entry i takes `labelOf(buses[i])` and colour i mod scopePaletteSize.
std::vector<ScopeLegendEntry> scopeLegend(const std::vector<std::int64_t>& buses,
                                          const std::function<std::string(int bus)>& labelOf);

}  // namespace fuzzmoor::ui
