#pragma once
// Locale-free number texts: whatever locale the process runs in, a saved file
// or a log line gets the same characters.
#include <string>

namespace platform {

/// The shortest text that reads back to the same double, with ".0" added to a
/// whole number written without a point or exponent: 0.0 -> "0.0",
/// 44100.5 -> "44100.5", NaN -> "nan", -inf -> "-inf", 5e-324 -> "5e-324".
std::string formatShortestDouble(double value);

}  // namespace platform
