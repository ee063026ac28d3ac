#pragma once
// Locale-free number texts: whatever locale the process runs in, a saved file
// or a log line gets the same characters.
#include <string>

namespace platform {

/// The shortest text that reads back to the same double, with ".0" added to a
/// whole number written without a point or exponent: 0.0 -> "0.0",
/// 44100.5 -> "44100.5", NaN -> "nan", -inf -> "-inf", 5e-324 -> "5e-324".
std::string formatShortestDouble(double value);

/// `value` with exactly `decimals` digits after the point, rounded as printf's
/// "%.Nf" rounds: formatFixed(0.5, 3) -> "0.500", formatFixed(2.6, 0) -> "3",
/// NaN -> "nan", -inf -> "-inf". `decimals` is held to 0...17: a double has no
/// further digits to give, and a count from outside never makes a huge text.
std::string formatFixed(double value, int decimals);

}  // namespace platform
