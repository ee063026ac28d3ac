/*
 * Derives the MIDI indicator's symbol name, device count and help text purely from the connection
 * flag and the device names.
 */
#include "BrellinFuzzmoorUI/Mapping/MIDIIndicatorRules.h"

namespace fuzzmoor::ui {

std::string indicatorSymbol(bool connected) { return connected ? "pianokeys" : "pianokeys.inverse"; }

std::optional<std::string> indicatorCount(const std::vector<std::string>& names) {
    if (names.size() < 2) return std::nullopt;
    return std::to_string(names.size());
}

std::string indicatorHelp(bool connected, const std::vector<std::string>& names) {
    if (!connected) return noMidiDevice;
    std::string text = "MIDI connected: ";
    // Names "A" and "B" give "MIDI connected: A, B"; an empty list leaves the prefix alone.
    for (std::size_t i = 0; i < names.size(); ++i) text += (i == 0 ? "" : ", ") + names[i];
    return text;
}

}  // namespace fuzzmoor::ui
