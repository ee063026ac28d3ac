#pragma once
// Whether a window can be shown: a Qt platform chosen in QT_QPA_PLATFORM, a
// Wayland display, or an X display that answers. Asked before any window
// library is loaded, because Qt ends the process when it finds no display.
#include <optional>
#include <string>

namespace fuzzmoor {

/// Why no window can be shown, or nothing when one can.
std::optional<std::string> missingDisplay();

}  // namespace fuzzmoor
