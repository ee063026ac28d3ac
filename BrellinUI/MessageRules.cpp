#include "BrellinUI/MessageRules.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <limits>

namespace brellin::ui {

std::string_view tierLabel(BrellinMessageTier tier) {
    switch (tier) {
    case BrellinMessageTier::info: return "INFO";
    case BrellinMessageTier::warning: return "WARN";
    case BrellinMessageTier::error: return "ERR";
    }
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
    if (millis < 0) {
        millis += 1000;
        seconds -= 1;
    }
    const auto stamp = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (localtime_r(&stamp, &local) == nullptr) return "--:--:--.---";
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(millis));
    return text;
}

MessageWindow bannerWindow(std::size_t total, int lineCount) {
    if (lineCount <= 0) return {total, 0};
    const auto count = std::min(total, static_cast<std::size_t>(lineCount));
    return {total - count, count};
}

std::array<int, 3> tierCounts(const std::vector<BrellinMessage>& messages) {
    std::array<int, 3> counts{};
    for (const BrellinMessage& message : messages) ++counts[static_cast<std::size_t>(message.tier)];
    return counts;
}

bool showsSource(const std::optional<std::string>& source) { return source.has_value() && !source->empty(); }

std::string_view emptyLogText(bool centreIsEmpty) {
    return centreIsEmpty ? "No messages." : "No messages match the current filter.";
}

}  // namespace brellin::ui
