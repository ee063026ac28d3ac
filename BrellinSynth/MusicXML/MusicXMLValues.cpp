/*
 * Reads a whole text as an integer or a finite double: one leading plus is stripped,
 * std::from_chars reads the rest, and any error or unread character gives nullopt.
 */
#include "BrellinSynth/MusicXML/MusicXMLValues.h"

#include <charconv>
#include <cmath>

namespace brellin::musicxml {

namespace {

// from_chars takes a minus but not a plus: one plus is taken here, and a
// sign after it is refused.
std::string_view withoutPlus(std::string_view text) noexcept {
    if (text.empty() || text.front() != '+') return text;
    text.remove_prefix(1);
    // "+-3" would leave "-3", which from_chars accepts; the empty view makes both callers refuse
    // it.
    if (text.empty() || text.front() == '-' || text.front() == '+') return {};
    return text;
}

}  // namespace

std::optional<std::int64_t> parseInteger(std::string_view text) noexcept {
    text = withoutPlus(text);
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "3.0" stops at the point with value 3 and no error, so only the end check refuses it.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> parseNumber(std::string_view text) noexcept {
    text = withoutPlus(text);
    if (text.empty()) return std::nullopt;
    double value = 0.0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // from_chars reads "inf" and "nan" without error, hence the finite check.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace brellin::musicxml
