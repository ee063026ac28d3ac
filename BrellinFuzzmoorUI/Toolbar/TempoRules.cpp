/*
 * Stateless functions behind the BPM field and the beat marker. Typing and committing both start
 * from numericCharacters(), so they agree on what counts as numeric, but the commit refuses
 * characters the typing filter keeps. Non-finite tempos and beats yield fixed results.
 */
#include "BrellinFuzzmoorUI/Toolbar/TempoRules.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace fuzzmoor::ui {

namespace {

/// The code points of `text` that are numeric, as UTF-8 pieces. Malformed
/// bytes are skipped.
std::vector<std::string_view> numericCharacters(std::string_view text) {
    // The pieces are views into `text` and must not outlive it.
    std::vector<std::string_view> kept;
    std::int32_t offset = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    while (offset < length) {
        const std::int32_t start = offset;
        UChar32 c = 0;
        U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), offset, length, c);
        // U8_NEXT has already moved `offset` past the malformed bytes, so the loop still advances.
        if (c < 0) continue;
        if (u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE)
            kept.push_back(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
    }
    return kept;
}

}  // namespace

double clampedBpm(double bpm) {
    if (!(bpm >= lowestBpm)) return lowestBpm;  // NaN too: the slowest tempo, never nothing
    return std::min(bpm, highestBpm);
}

std::string filteredBpmText(std::string_view text) {
    std::string kept;
    const auto characters = numericCharacters(text);
    // The limit counts characters, not bytes: "1234" gives "123", and "½" counts once.
    for (std::size_t i = 0; i < characters.size() && i < 3; ++i) kept += characters[i];
    return kept;
}

std::optional<std::int64_t> committedBpm(std::string_view text) {
    std::string digits;
    for (const std::string_view character : numericCharacters(text)) {
        // "1a2" commits 12, as the letter was dropped earlier, while "12½" commits nothing.
        if (character.size() != 1 || character[0] < '0' || character[0] > '9') return std::nullopt;
        digits += character;
    }
    if (digits.empty()) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Too many digits for 64 bits fail here.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::string roundedTempoText(double bpm) {
    const double rounded = std::round(bpm);  // halves away from zero
    if (!std::isfinite(rounded)) return "0";
    // Keeps the cast inside the 64-bit range, which ends near 9.22e18.
    const double held = std::clamp(rounded, -9.2e18, 9.2e18);
    return std::to_string(static_cast<std::int64_t>(held));
}

double beatMarkerPosition(double beat) {
    if (!std::isfinite(beat)) return 0.0;
    // One round trip takes two beats: 0.5 gives 0.5, and 3 gives phase 1 and position 1.
    const double phase = std::fmod(beat, 2.0);
    return (1.0 - std::cos(std::numbers::pi * phase)) / 2.0;
}

// `position` must lie in 0...1; 0.25 gives 0.5 to the power 1.6, about 0.33.
double beatFlash(double position) { return std::pow(1.0 - 2.0 * std::min(position, 1.0 - position), 1.6); }

}  // namespace fuzzmoor::ui
