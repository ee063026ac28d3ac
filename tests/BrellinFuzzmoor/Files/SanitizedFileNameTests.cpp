/*
 * Runs sanitizedFileName over a table of names and byte limits, each with the exact stem it must
 * give. The rows go from replaced characters through trimming and the fallback name to the cut at
 * the byte limit. Every result must also be whole UTF-8 and must not start with a dot, whatever
 * the row expects.
 */
#include "BrellinFuzzmoor/Files/SanitizedFileName.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>

using namespace std::string_literals;

namespace fuzzmoor::test {
namespace {

// `prefix` followed by `times` copies of `piece`.
std::string repeated(const std::string& piece, std::size_t times, std::string prefix = "") {
    std::string text = std::move(prefix);
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// Whether `text` is well-formed UTF-8 (no cut scalar, no stray continuation byte).
bool isWholeUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte's top bits give the scalar's length: 0xC3 gives 2, 0xE2 gives 3, 0xF0
        // gives 4. A continuation byte in this place gives 0 and is refused, as is a scalar that
        // runs past the end.
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            // Each following byte must have the form 10xxxxxx.
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

const std::string eAcute = "\u00E9";        // two bytes
const std::string euro = "\u20AC";          // three bytes
const std::string clef = "\U0001D11E";      // four bytes
// Also two bytes. It joins the scalar before it, so an e followed by it is one character made of
// two scalars.
const std::string combiningAcute = "\u0301";

TEST(SanitizedFileNameTest, MakesASafeStem) {
    struct Row {
        const char* why;
        std::string name;
        std::size_t maxBytes;
        std::string stem;
    };
    // Rows with an embedded NUL need the s suffix, since a plain literal would end at the NUL. In
    // the cut rows, one a and 100 two-byte scalars make 201 bytes, so the last scalar goes and 199
    // remain. "abc def" becomes "abc_def" and is cut to "abc_", which shows that underscores are
    // trimmed before the cut and not after. The fallback "unnamed" ignores the limit, even a limit
    // of 0. The last literal is split because \xFF would otherwise take the b as another hex
    // digit.
    const Row rows[] = {
        {"outer spaces trimmed, inner one kept as _", "  My Rig  ", 200, "My_Rig"},
        {"an ordinary name is kept", "Clean Tone 2", 200, "Clean_Tone_2"},
        {"inner underscores stay", "a__b", 200, "a__b"},
        // White space, by the property of a character's first scalar.
        {"tab", "a\tb", 200, "a_b"},
        {"no-break space", "a\u00A0b", 200, "a_b"},
        {"next line", "a\u0085b", 200, "a_b"},
        {"line separator", "a\u2028b", 200, "a_b"},
        {"ideographic space", "a\u3000b", 200, "a_b"},
        {"CR LF is one character", "a\r\nb", 200, "a_b"},
        {"a space carrying a combining mark is one white character", "a "s + combiningAcute + "b", 200, "a_b"},
        {"zero-width space has no White_Space property", "a\u200Bb", 200, "a\u200Bb"},
        // The four forbidden characters.
        {"slash, backslash, colon, NUL", "a/b\\c:d\0e"s, 200, "a_b_c_d_e"},
        {"a slash with a combining mark is another character", "a/"s + combiningAcute + "b", 200,
         "a/"s + combiningAcute + "b"},
        {"a backslash with a combining mark is another character", "\\"s + combiningAcute, 200,
         "\\"s + combiningAcute},
        // Nothing left.
        {"empty", "", 200, "unnamed"},
        {"only spaces", "   ", 200, "unnamed"},
        {"only underscores", "___", 200, "unnamed"},
        {"only forbidden characters", "/\\:\0"s, 200, "unnamed"},
        {"only white space of several kinds", "\t\r\n\u00A0 ", 200, "unnamed"},
        // Never a leading dot: a hidden file is never listed again.
        {"one leading dot", ".Live", 200, "Live"},
        {"a space before the dot", " .Live", 200, "Live"},
        {"an underscore before the dot", "_.Live", 200, "Live"},
        {"two leading dots", "..Live", 200, "Live"},
        {"only dots", "..", 200, "unnamed"},
        {"dots between separators", "._. .Live", 200, "Live"},
        {"a dot carrying a combining mark", "."s + combiningAcute + "Live", 200, combiningAcute + "Live"},
        {"inner and trailing dots stay", "Live.v2.", 200, "Live.v2."},
        // The cut: whole scalars within the limit.
        {"150 two-byte characters are cut to 100", repeated(eAcute, 150), 200, repeated(eAcute, 100)},
        {"exactly 200 bytes are kept whole", repeated("a", 200), 200, repeated("a", 200)},
        {"a two-byte scalar crossing the limit is dropped", repeated(eAcute, 100, "a"), 200,
         repeated(eAcute, 99, "a")},
        {"a three-byte scalar crossing the limit is dropped", "ab"s + euro, 4, "ab"},
        {"a four-byte scalar crossing the limit is dropped", "abc"s + clef, 6, "abc"},
        {"a four-byte scalar that fits is kept", "ab"s + clef + "c", 6, "ab"s + clef},
        {"the cut may split a character between its scalars", "abe"s + combiningAcute, 3, "abe"},
        {"a trailing underscore the cut lands after is kept", "abc def", 4, "abc_"},
        {"a limit of zero", "abc", 0, "unnamed"},
        // Text that is not UTF-8 is read, not passed through.
        {"a malformed byte reads as the replacement character", "a\xFF" "b", 200, "a\uFFFD" "b"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const std::string stem = sanitizedFileName(row.name, row.maxBytes);
        EXPECT_EQ(stem, row.stem);
        EXPECT_TRUE(isWholeUtf8(stem));
        // front() needs a non-empty stem, which the fallback name provides when nothing of the
        // input is left.
        EXPECT_NE(stem.front(), '.');
    }
}

}  // namespace
}  // namespace fuzzmoor::test
