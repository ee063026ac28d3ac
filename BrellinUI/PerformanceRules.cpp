/*
 * Turns events, typed indices and gains into the texts and numbers a performance panel shows,
 * keeping no state between calls. The event functions answer a missing index with a dash, and the
 * index parser answers unusable input with an empty optional. The amplitude functions share one
 * floor and one way of limiting the ceiling, so the slider, the gain it sends and the label agree
 * on where silence begins.
 */
#include "BrellinUI/PerformanceRules.h"

#include "BrellinSynth/Patterns/UnitConversions.h"
#include "BrellinSynth/Performance/BrellinEventList.h"
#include "BrellinSynth/Performance/BrellinProcess.h"
#include "BrellinUI/EngineStatusRules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace brellin::ui {

namespace {

// Null entries are passed over, and the comma depends on text already written, so a null before
// "a" and "b" still gives "a, b".
std::string joinedIds(const std::vector<std::shared_ptr<BrellinProcess>>& processes) {
    std::string text;
    for (const auto& process : processes) {
        if (!process) continue;
        if (!text.empty()) text += ", ";
        text += process->id();
    }
    return text;
}

}  // namespace

std::string eventDescription(const BrellinEventList& list, std::optional<std::int64_t> index) {
    // The bounds are tested before the cast to an unsigned index, which would turn a negative
    // value into a huge one.
    if (!index || *index < 0 || *index >= list.eventCount()) return "\u2014";
    const BrellinEvent& event = list.events()[static_cast<std::size_t>(*index)];
    std::string text;
    if (!event.starts.empty()) {
        text += "\u25B6 ";
        text += joinedIds(event.starts);
    }
    if (!event.releases.empty()) {
        // The gap is added only after a starts part, so an event that only releases begins with
        // its own mark.
        if (!text.empty()) text += "   ";
        text += "\u23F9 ";
        text += joinedIds(event.releases);
    }
    return text.empty() ? "(empty event)" : text;
}

std::string eventIndexText(std::optional<std::int64_t> index) {
    if (!index) return "\u2014";
    // Appended, not prefixed: GCC 12 misreads a prefix to a temporary as an overlapping copy.
    std::string text = "#";
    text += std::to_string(*index);
    return text;
}

std::string eventCountText(std::int64_t count) { return std::to_string(count) + " events"; }

// Reads the sign apart from the digits and checks the size before converting. With 12 events, " +7
// " gives 7, while "12", "-3" and "7a" give none.
std::optional<std::int64_t> parseSetNextIndex(std::string_view text, std::int64_t eventCount) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // from_chars would take a second sign; digits only from here.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // Unsigned, so that the magnitude of the lowest 64-bit value, one more than the highest, can
    // be held.
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    constexpr std::uint64_t largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (magnitude > largest + (negative ? 1 : 0)) return std::nullopt;
    // Any negative value is refused below; only its overflow had to be read.
    if (negative) return magnitude == 0 ? std::optional<std::int64_t>(0) : std::nullopt;
    // The limit above guarantees that the value fits the signed type.
    const auto value = static_cast<std::int64_t>(magnitude);
    if (value >= eventCount) return std::nullopt;
    return value;
}

// A ceiling of 12 stays 12, -100 becomes -90, and infinity also becomes -90.
double ampSliderTopDb(double maxDb) {
    return std::isfinite(maxDb) ? std::max(ampSliderFloorDb, maxDb) : ampSliderFloorDb;
}

double ampSliderDb(double amp, double maxDb) {
    // Written as a negated comparison so that a NaN gain also lands on the floor.
    if (!(amp > 0.0)) return ampSliderFloorDb;
    // A gain of 10 is 20 dB and is held to 12 under a ceiling of 12; a gain of 2 stays at about
    // 6.02.
    const double db = std::min(20.0 * std::log10(amp), ampSliderTopDb(maxDb));
    return db < ampSliderFloorDb || std::isnan(db) ? ampSliderFloorDb : db;
}

double ampFromSliderDb(double db) {
    // The bottom of the slider means silence: -90 dB by the formula would still be a gain of about
    // 0.00003.
    if (!(db > ampSliderFloorDb)) return 0.0;
    return dbToAmp(db);
}

std::string ampLabel(double amp, double maxDb) {
    if (!(amp > 0.0)) return "-inf dB";
    const double db = std::min(20.0 * std::log10(amp), ampSliderTopDb(maxDb));
    // Uses the same limit as ampFromSliderDb, so a slider at the floor reads as silence. A ceiling
    // at or below the floor makes every gain read this way.
    if (!(db > ampSliderFloorDb)) return "-inf dB";
    return volumeText(db) + " dB";
}

// A snapshot in list order: each process is asked once, and the returned pointers share ownership
// with the list.
std::vector<std::shared_ptr<BrellinProcess>> activeProcesses(const BrellinEventList& list) {
    std::vector<std::shared_ptr<BrellinProcess>> active;
    for (const auto& process : list.allProcesses())
        if (process->isRunning()) active.push_back(process);
    return active;
}

}  // namespace brellin::ui
