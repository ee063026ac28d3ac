/*
 * Looks up a key's unshifted character through libxkbcommon. A factory compiles a keymap, from
 * layout names or from the X server's keyboard, and returns an object that owns the context and
 * the keymap until its destructor releases them. Lookups only read that keymap. A failure at
 * either stage comes back as null or nullopt, and keyTextOfKeyCode works from a key code with no
 * keymap at all.
 */
#include "BrellinFuzzmoorUI/MainWindow/PhysicalKey.h"

#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <array>

namespace fuzzmoor::ui {

std::unique_ptr<XkbKeymap> XkbKeymap::fromNames(const std::string& layout, const std::string& variant) {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (context == nullptr) return nullptr;
    // The names borrow the strings' buffers, which outlive the compile call below.
    const xkb_rule_names names{
        .rules = nullptr,
        .model = nullptr,
        .layout = layout.empty() ? nullptr : layout.c_str(),
        .variant = variant.empty() ? nullptr : variant.c_str(),
        .options = nullptr,
    };
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap == nullptr) {
        xkb_context_unref(context);
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not call it; from here the object owns
    // both references.
    return std::unique_ptr<XkbKeymap>(new XkbKeymap(context, keymap));
}

// The connection is borrowed: no path here closes it.
std::unique_ptr<XkbKeymap> XkbKeymap::fromX11Connection(void* xcbConnection) {
    auto* connection = static_cast<xcb_connection_t*>(xcbConnection);
    if (connection == nullptr) return nullptr;
    if (xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                    XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr) != 1)
        return nullptr;
    const std::int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
    if (device < 0) return nullptr;
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (context == nullptr) return nullptr;
    xkb_keymap* keymap = xkb_x11_keymap_new_from_device(context, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap == nullptr) {
        xkb_context_unref(context);
        return nullptr;
    }
    return std::unique_ptr<XkbKeymap>(new XkbKeymap(context, keymap));
}

XkbKeymap::~XkbKeymap() {
    xkb_keymap_unref(_keymap);
    xkb_context_unref(_context);
}

std::optional<std::string> XkbKeymap::unshiftedText(std::uint32_t keyCode) const {
    if (keyCode < xkb_keymap_min_keycode(_keymap) || keyCode > xkb_keymap_max_keycode(_keymap)) return std::nullopt;
    const xkb_keysym_t* symbols = nullptr;
    // Exactly one symbol is accepted: zero means the level is empty, and several have no single
    // character. The array belongs to the keymap and must not be freed.
    if (xkb_keymap_key_get_syms_by_level(_keymap, keyCode, 0, 0, &symbols) != 1) return std::nullopt;
    std::array<char, 16> utf8{};
    // The count includes the terminating zero; 0 means no character, -1 too small.
    const int written = xkb_keysym_to_utf8(symbols[0], utf8.data(), utf8.size());
    // "y" gives 2, one byte and the terminator; 1 would be an empty string.
    if (written <= 1) return std::nullopt;
    const std::string text(utf8.data());
    // Control characters (Return, Tab, Escape, Delete) are keys, not text.
    if (text.size() == 1 && (static_cast<unsigned char>(text[0]) < 0x20 || text[0] == 0x7f)) return std::nullopt;
    return text;
}

std::optional<std::string> unshiftedKeyText(std::uint32_t nativeScanCode, const XkbKeymap* keymap) {
    if (keymap == nullptr || nativeScanCode == 0) return std::nullopt;
    return keymap->unshiftedText(nativeScanCode);
}

std::optional<std::string> keyTextOfKeyCode(int keyCode) {
    if (keyCode >= 'A' && keyCode <= 'Z') return std::string(1, static_cast<char>(keyCode - 'A' + 'a'));
    if (keyCode >= '0' && keyCode <= '9') return std::string(1, static_cast<char>(keyCode));
    return std::nullopt;
}

}  // namespace fuzzmoor::ui
