/*
 * Supplies the text, counts and ranges for showing messages, without storing any state; only the
 * time text depends on something beyond its arguments, the local time zone. That text is made by
 * rounding to whole milliseconds first and splitting into seconds and clock fields afterwards, so
 * 59.9996 s carries into the next minute instead of showing 1000 ms.
 */
#include "BrellinUI/MessageRules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>

namespace brellin::ui {

namespace {

/// `value` (0 or more) in at least `width` digits, zeros in front.
void appendPadded(std::string& text, int value, int width) {
    // A 32-bit int takes at most 11 characters with its sign, so to_chars has room.
    char digits[12];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    const auto count = static_cast<int>(written.ptr - digits);
    if (count < width) text.append(static_cast<std::size_t>(width - count), '0');
    text.append(digits, written.ptr);
}

}  // namespace

std::string_view tierLabel(BrellinMessageTier tier) {
    switch (tier) {
    case BrellinMessageTier::info: return "INFO";
    case BrellinMessageTier::warning: return "WARN";
    case BrellinMessageTier::error: return "ERR";
    }
    // Reached only by a value that matches none of the enumerators.
    return "INFO";
}

std::string messageTimeText(const platform::WallTime& time) {
    const double milliseconds = std::round(time.secondsSince1970 * 1000.0);
    // Beyond what a time_t holds in seconds (and for NaN) there is no clock time.
    constexpr double limit = 9.0e15;
    if (!(std::fabs(milliseconds) < limit)) return "--:--:--.---";
    const auto whole = static_cast<std::int64_t>(milliseconds);
    // Floored, so a time before 1970 still reads forward within its second.
    std::int64_t seconds = whole / 1000;
    std::int64_t millis = whole % 1000;
    // Integer division truncates towards zero: -1 ms splits into 0 s and -1 ms, which becomes -1 s
    // and 999 ms.
    if (millis < 0) {
        millis += 1000;
        seconds -= 1;
    }
    const auto stamp = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (localtime_r(&stamp, &local) == nullptr) return "--:--:--.---";
    std::string text;
    appendPadded(text, local.tm_hour, 2);
    text += ':';
    appendPadded(text, local.tm_min, 2);
    text += ':';
    appendPadded(text, local.tm_sec, 2);
    text += '.';
    appendPadded(text, static_cast<int>(millis), 3);
    return text;
}

MessageWindow bannerWindow(std::size_t total, int lineCount) {
    // Must come before the cast below, which would turn a negative count into a huge one and
    // select every message.
    if (lineCount <= 0) return {total, 0};
    const auto count = std::min(total, static_cast<std::size_t>(lineCount));
    // 10 messages and 3 lines give {7, 3}; 2 messages and 3 lines give {0, 2}.
    return {total - count, count};
}

std::array<int, 3> tierCounts(const std::vector<BrellinMessage>& messages) {
    std::array<int, 3> counts{};
    // The tier's numeric value is the array index, so it has to lie within 0 to 2.
    for (const BrellinMessage& message : messages) ++counts[static_cast<std::size_t>(message.tier)];
    return counts;
}

bool showsSource(const std::optional<std::string>& source) { return source.has_value() && !source->empty(); }

std::string_view emptyLogText(bool centreIsEmpty) {
    return centreIsEmpty ? "No messages." : "No messages match the current filter.";
}

}  // namespace brellin::ui
