#pragma once
// How the message banner and the log show messages, apart from any widget:
// the tiers' chip labels, the time column, which messages the banner shows,
// the count per tier, and the log's text when it has no row to show.
#include "BrellinSynth/Messaging/BrellinMessage.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brellin::ui {

/// "INFO", "WARN", "ERR".
std::string_view tierLabel(BrellinMessageTier tier);

/// "HH:mm:ss.SSS" on the 24-hour clock, in the process's local time zone,
/// rounded to the millisecond: always 12 characters ("--:--:--.---" for a
/// time that is no number).
std::string messageTimeText(const platform::WallTime& time);

/// The banner's messages: the last `lineCount` of `total` (all of them when
/// there are fewer; none for a count below 1), as the index of the first and
/// how many.
struct MessageWindow {
    std::size_t first = 0;
    std::size_t count = 0;
    friend bool operator==(const MessageWindow&, const MessageWindow&) = default;
};
MessageWindow bannerWindow(std::size_t total, int lineCount);

/// Messages per tier (info, warning, error), whatever a filter shows.
std::array<int, 3> tierCounts(const std::vector<BrellinMessage>& messages);

/// A source is shown above the text when there is one and it is not empty.
bool showsSource(const std::optional<std::string>& source);

/// The log's text when its filtered list is empty: "No messages." for an
/// empty centre, "No messages match the current filter." otherwise.
std::string_view emptyLogText(bool centreIsEmpty);

}  // namespace brellin::ui
