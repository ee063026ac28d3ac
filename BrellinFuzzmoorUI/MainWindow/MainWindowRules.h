#pragma once
// The main window's rules apart from Qt: what the learn banner says, which
// presses are the digit shortcuts of the menu and the board area, and when
// the start-up checks alert.
#include "BrellinFuzzmoor/Midi/KeyPress.h"
#include "BrellinFuzzmoor/Midi/MIDIController.h"

#include <optional>
#include <string_view>

namespace fuzzmoor::ui {

/// The banner's line while learn waits for `target`; none while it waits for nothing.
std::optional<std::string_view> learnBannerText(const std::optional<MIDIController::LearnTarget>& target);

/// Ctrl with a digit key, Shift or not: the board and set-list shortcuts.
struct DigitShortcut {
    int digit;
    bool shift;
    friend bool operator==(const DigitShortcut&, const DigitShortcut&) = default;
};
/// The shortcut a press makes, matched by the physical key (its unshifted
/// text), so Ctrl+Shift+1 is found where Shift turns "1" into "!" or "&".
/// Alt or Super with it, or an auto-repeat, make none.
std::optional<DigitShortcut> digitShortcut(const LinuxKeyPress& press);

/// Whether the automatic cloud check alerts: the library has loaded, a
/// cloud folder is possible but not in use, and the check has not alerted yet.
bool cloudCheckAlerts(bool isLoaded, bool isCloudSupported, bool isICloud, bool alreadyChecked);

}  // namespace fuzzmoor::ui
