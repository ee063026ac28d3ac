#pragma once
// What the MIDI indicator shows apart from any widget: its symbol, the
// device count it shows beside it, and its help text.
#include <optional>
#include <string>
#include <vector>

namespace fuzzmoor::ui {

inline constexpr const char* noMidiDevice = "No MIDI device detected";

/// "pianokeys" while connected, else "pianokeys.inverse".
std::string indicatorSymbol(bool connected);
/// The number of devices, only when there are two or more.
std::optional<std::string> indicatorCount(const std::vector<std::string>& names);
/// "MIDI connected: " and the names joined by ", ", else "No MIDI device detected".
std::string indicatorHelp(bool connected, const std::vector<std::string>& names);

}  // namespace fuzzmoor::ui
