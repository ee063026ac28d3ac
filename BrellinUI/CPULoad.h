#pragma once
// How a CPU row shows a load (a fraction of the block's real-time budget: 1.0
// means a block took as long as it lasts), apart from any widget.
#include <string>

namespace brellin::ui {

enum class CPULoadLevel { green, yellow, red };

/// Green below 0.5, yellow below 0.8, red from 0.8 up and for a value that is
/// not a number.
CPULoadLevel cpuLoadLevel(double load);

/// "12.3%": the load in percent with one decimal, capped at 999.9,
/// locale-free.
std::string cpuLoadText(double load);

/// How much of the bar the fill covers: the load held to 0...1; a value that
/// is not a number fills it, like any load past the budget.
double cpuBarFraction(double load);

}  // namespace brellin::ui
