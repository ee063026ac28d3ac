#pragma once
// Which character a physical key gives with no modifier held, read from an
// XKB keymap (shift level 0 of the key's first layout): the key that gives
// "!" with Shift reads "1" on most layouts, the German layout's key where the
// US one has "z" reads "y". Key bindings and the digit shortcuts follow the
// key, not the shifted character. Apart from Qt; main thread.
//
//   const auto keymap = XkbKeymap::fromNames("de");
//   unshiftedKeyText(52, keymap.get());   // "y": X key code 52, the US "z"
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct xkb_context;
struct xkb_keymap;

namespace fuzzmoor::ui {

class XkbKeymap {
public:
    /// The keymap of the layout named `layout` ("us", "de") with the evdev
    /// key codes an X server uses; empty names take XKB's defaults (the
    /// XKB_DEFAULT_* environment, else "us"). None when it does not compile.
    static std::unique_ptr<XkbKeymap> fromNames(const std::string& layout, const std::string& variant = {});
    /// The keymap of the X server's core keyboard on the display the
    /// connection (an `xcb_connection_t*`) is open to; none without XKB there.
    static std::unique_ptr<XkbKeymap> fromX11Connection(void* xcbConnection);

    ~XkbKeymap();
    XkbKeymap(const XkbKeymap&) = delete;
    XkbKeymap& operator=(const XkbKeymap&) = delete;

    /// The text of key code `keyCode` at shift level 0 of the first layout;
    /// none when the key gives no printable character there.
    std::optional<std::string> unshiftedText(std::uint32_t keyCode) const;

private:
    XkbKeymap(xkb_context* context, xkb_keymap* keymap) : _context(context), _keymap(keymap) {}

    xkb_context* _context;
    xkb_keymap* _keymap;
};

/// The unshifted text of the key with the native scan code `nativeScanCode`
/// (an X key code) in `keymap`; none without a keymap, without a code (0:
/// no native event, as offscreen) or when the key gives nothing printable.
std::optional<std::string> unshiftedKeyText(std::uint32_t nativeScanCode, const XkbKeymap* keymap);

/// Where no keymap answers: the key named by a key code for "A" to "Z" and
/// "0" to "9" (the codes are their upper-case ASCII values, as Qt's are), in
/// lower case; none for any other code.
std::optional<std::string> keyTextOfKeyCode(int keyCode);

}  // namespace fuzzmoor::ui
