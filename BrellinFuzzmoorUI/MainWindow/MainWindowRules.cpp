/*
 * Turns learn targets, key presses and start-up flags into plain answers for the window. Each
 * function works from its arguments alone and keeps nothing between calls, so they can be called
 * in any order.
 */
#include "BrellinFuzzmoorUI/MainWindow/MainWindowRules.h"

#include <type_traits>
#include <variant>

namespace fuzzmoor::ui {

std::optional<std::string_view> learnBannerText(const std::optional<MIDIController::LearnTarget>& target) {
    if (!target) return std::nullopt;
    return std::visit(
        [](const auto& kind) -> std::string_view {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, MIDIController::LearnTarget::CC>)
                return "Learn — move an expression pedal to assign it";
            else if constexpr (std::is_same_v<Kind, MIDIController::LearnTarget::Action>)
                return "Learn — press a footswitch to assign it";
            else
                return "Learn — press a key to assign it";
        },
        target->value);
}

std::optional<DigitShortcut> digitShortcut(const LinuxKeyPress& press) {
    if (!press.ctrl || press.alt || press.super || press.autoRepeat) return std::nullopt;
    // Rejects an empty text and one longer than a byte, so reading the first character below stays
    // in range.
    if (press.unshiftedText.size() != 1) return std::nullopt;
    const char key = press.unshiftedText[0];
    if (key < '0' || key > '9') return std::nullopt;
    // '7' - '0' is 7, so Ctrl+Shift+7 gives {7, true}.
    return DigitShortcut{key - '0', press.shift};
}

bool cloudCheckAlerts(bool isLoaded, bool isCloudSupported, bool isICloud, bool alreadyChecked) {
    // The real store keeps its rigs on this computer and can do nothing
    // else: telling the player so at every start would only be noise.
    return isLoaded && isCloudSupported && !isICloud && !alreadyChecked;
}

}  // namespace fuzzmoor::ui
