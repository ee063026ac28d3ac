/*
 * Stateless functions that turn one load into a colour level, a text and a fill share.
 */
#include "BrellinUI/CPULoad.h"

#include "Platform/NumberText.h"

#include <algorithm>
#include <cmath>

namespace brellin::ui {

// NaN fails both comparisons and so ends at red.
CPULoadLevel cpuLoadLevel(double load) {
    if (load < 0.5) return CPULoadLevel::green;
    if (load < 0.8) return CPULoadLevel::yellow;
    return CPULoadLevel::red;
}

std::string cpuLoadText(double load) { return platform::formatFixed(std::min(load * 100.0, 999.9), 1) + "%"; }

double cpuBarFraction(double load) {
    if (std::isnan(load)) return 1.0;
    return std::clamp(load, 0.0, 1.0);
}

}  // namespace brellin::ui
