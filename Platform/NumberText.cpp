/*
 * Turns doubles into text through std::to_chars, which ignores the locale, so the decimal
 * separator is a point everywhere. NaN and the infinities are answered first with fixed words.
 */
#include "Platform/NumberText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace platform {

std::string formatShortestDouble(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    // A whole number keeps a mark of being a double: 3 becomes 3.0, while 0.5 and 1e+30 stay as
    // they are.
    if (text.find_first_of(".eE") == std::string::npos) text += ".0";
    return text;
}

std::string formatFixed(double value, int decimals) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // The largest double has 309 digits before the point.
    std::array<char, 400> buffer{};
    // The clamp bounds the length: sign, 309 digits, point and 17 decimals make 328 characters,
    // within the 400. A negative count acts as 0.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed,
                                      std::clamp(decimals, 0, 17));
    return std::string(buffer.data(), result.ptr);
}

}  // namespace platform
