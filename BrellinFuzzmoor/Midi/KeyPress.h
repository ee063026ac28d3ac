#pragma once
// Computer keys as the key bindings see them. The view hands over a Linux key
// press; what may reach the bindings is a key text and the bound modifier set.
//
// Ctrl is the menu modifier on Linux, so a press that carries it belongs to the
// menu and never to a binding. Saved bindings keep their modifier names:
// "control" is held on the Super key and "option" on Alt, which keeps every
// binding clear of the menu's shortcuts.
//
//   bindableKey({.unshiftedText = "a", .super = true});  // {"a", control}
//   normalizedKey("A");                                  // "a"
#include "BrellinFuzzmoor/State/KeyModifiers.h"

#include <optional>
#include <string>
#include <string_view>

namespace fuzzmoor {

/// One key press as the Linux view sees it.
struct LinuxKeyPress {
    /// The physical key's character with no modifier applied (UTF-8): "1" for
    /// the key that gives "!" with Shift, so a binding follows the key, not the
    /// layout's shifted character.
    std::string unshiftedText;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool super = false;
    /// The key is held and the press is the system's repeat.
    bool autoRepeat = false;
    /// A text field has the keyboard focus: the press is typing.
    bool inTextField = false;
};

/// A key press that may go to the key bindings.
struct BindableKey {
    std::string key;
    KeyModifiers modifiers;
    friend bool operator==(const BindableKey&, const BindableKey&) = default;
};

/// The key text and modifiers of a press, or none when the press is not the
/// bindings' to see: it carries Ctrl, it is an auto-repeat, or it is typing
/// into a text field. The text passes unchanged; `normalizedKey` decides
/// whether it can be bound. Pure; any thread.
std::optional<BindableKey> bindableKey(const LinuxKeyPress& press);

/// The form a bound key is stored and matched in: the text lower-cased (full
/// Unicode case mapping), accepted only when that is one ASCII letter or digit,
/// so "a" to "z" and "0" to "9"; none for anything else (an empty text, two
/// characters, a space, punctuation, a non-ASCII letter, malformed UTF-8).
/// Pure; any thread.
std::optional<std::string> normalizedKey(std::string_view text);

}  // namespace fuzzmoor
