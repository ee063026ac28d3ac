#include "BrellinFuzzmoor/Midi/KeyPress.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cstdint>

namespace fuzzmoor {

std::optional<BindableKey> bindableKey(const LinuxKeyPress& press) {
    if (press.ctrl || press.autoRepeat || press.inTextField) return std::nullopt;
    KeyModifiers modifiers;
    if (press.shift) modifiers.formUnion(KeyModifiers::shift);
    if (press.super) modifiers.formUnion(KeyModifiers::control);
    if (press.alt) modifiers.formUnion(KeyModifiers::option);
    return BindableKey{press.unshiftedText, modifiers};
}

std::optional<std::string> normalizedKey(std::string_view text) {
    // Lower-casing maps scalar by scalar, so only one scalar (at most four
    // bytes) can end as one character.
    if (text.empty() || text.size() > 4) return std::nullopt;
    // Lower-case before judging, so a character outside ASCII whose lower case
    // is an ASCII letter (the Kelvin sign) binds as that letter.
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    unicode.toLower(icu::Locale::getRoot());
    std::string lower;
    unicode.toUTF8String(lower);
    if (lower.size() != 1) return std::nullopt;
    const char c = lower.front();
    const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letterOrDigit) return std::nullopt;
    return lower;
}

}  // namespace fuzzmoor
