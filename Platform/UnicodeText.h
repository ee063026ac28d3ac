#pragma once
// Unicode questions about UTF-8 text, answered by ICU, whose headers stay in
// the source file.
#include <string>
#include <string_view>

namespace platform {

/// Whether two UTF-8 texts are canonically equivalent (equal NFC forms), so
/// that a precomposed "é" equals "e" followed by a combining acute. A text
/// that is not valid UTF-8 has no normal form: it equals only the same bytes.
bool canonicallyEqual(std::string_view a, std::string_view b);

/// Whether `text` is well-formed UTF-8: no overlong forms, no surrogates, no
/// code points above U+10FFFF and no sequence cut short. A zero byte is U+0000
/// and counts as text.
bool isValidUtf8(std::string_view text) noexcept;

/// `text` with every ill-formed UTF-8 sequence (each maximal part of one that
/// could begin a character) replaced by U+FFFD; well-formed text comes back
/// byte for byte.
std::string sanitizedUtf8(std::string_view text);

/// `text` with every scalar that is not a letter, mark or number (Unicode
/// categories L*, M*, N*) and not one of the ASCII characters in `alsoKeep`
/// replaced by `replacement`, and every byte of an ill-formed sequence too:
/// as many scalars come out as went in.
std::string keepingAlphanumerics(std::string_view text, std::string_view alsoKeep, char replacement);

/// `text` without the Unicode White_Space characters at either end (line
/// breaks, U+00A0, U+2028, U+3000 and the rest of the set, not only ASCII
/// spaces). Trimming stops at a byte that is not well-formed UTF-8, which
/// stays.
std::string_view trimUnicodeWhiteSpace(std::string_view text) noexcept;

}  // namespace platform
