#pragma once
// The performance panels' rules, apart from any widget: what a Now or Next
// row says about an event, how the Set Next field is read, the amplitude
// slider's decibels both ways and its label, and which of a list's processes
// are sounding.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brellin {
class BrellinEventList;
class BrellinProcess;
}  // namespace brellin

namespace brellin::ui {

/// The bottom of every amplitude slider: at or below it the gain is 0.
inline constexpr double ampSliderFloorDb = -90.0;
/// The top of the event list's master slider.
inline constexpr double eventListMaxAmpDb = 12.0;

/// "▶ " and the ids the event starts, "⏹ " and the ids it releases (each
/// list joined by ", "), the two joined by three spaces; "(empty event)" for
/// neither; "—" for no index or one outside the list.
std::string eventDescription(const BrellinEventList& list, std::optional<std::int64_t> index);

/// "#3", or "—" for none.
std::string eventIndexText(std::optional<std::int64_t> index);

/// "12 events".
std::string eventCountText(std::int64_t count);

/// The index typed into Set Next: spaces and tabs trimmed (line breaks are
/// kept and refuse), an optional sign, ASCII digits only, no 64-bit
/// overflow, and within [0, eventCount). None otherwise.
std::optional<std::int64_t> parseSetNextIndex(std::string_view text, std::int64_t eventCount);

/// The top a slider can take for a ceiling of `maxDb`: the ceiling itself,
/// but never below the floor (a slider's range cannot run backwards), and
/// the floor for one that is no number or infinite.
double ampSliderTopDb(double maxDb);

/// Where the slider stands for a linear gain: 20 log10 amp held to the top,
/// and the floor for a gain of 0 or less, below the floor, or no number.
double ampSliderDb(double amp, double maxDb);

/// The gain a slider position sends: exactly 0 at the floor and below (and
/// for no number), else 10^(dB / 20).
double ampFromSliderDb(double db);

/// "+0.0 dB" ("%+.1f dB" of the gain in decibels, held to the top), or
/// "-inf dB" for a gain of 0 or less, at or below the floor, or no number.
std::string ampLabel(double amp, double maxDb);

/// The list's processes that are playing or releasing, in its order.
std::vector<std::shared_ptr<BrellinProcess>> activeProcesses(const BrellinEventList& list);

}  // namespace brellin::ui
