/*
 * Pins down four functions on text that may not be valid UTF-8: validity, repair, canonical
 * comparison and trimming. Three tests loop over labelled tables and print the label when a row
 * fails; the comparison test states its pairs one by one. The repair test feeds its output back to
 * the validity check, so those two functions must agree on what is well formed.
 */
#include "Platform/UnicodeText.h"

#include <gtest/gtest.h>

#include <string>

namespace fuzzmoor::test {
namespace {

TEST(UnicodeTextTest, TellsWellFormedUtf8FromEverythingElse) {
    struct Case {
        const char* label;
        std::string text;
        bool valid;
    };
    // A text with a zero byte needs its length, or std::string would stop at the a. Some rejected
    // rows would decode to forbidden values: C0 AF to 2F, a slash that fits in one byte, ED A0 80
    // to U+D800, and F4 90 80 80 to U+110000.
    const Case cases[] = {
        {"empty", "", true},
        {"ASCII", "/brellin/amp", true},
        {"a zero byte is U+0000", std::string("a\0b", 3), true},
        {"two bytes", "h\xC3\xA9 llo", true},
        {"three bytes", "\xE2\x82\xAC", true},
        {"four bytes, the last code point", "\xF4\x8F\xBF\xBF", true},
        {"overlong slash", "\xC0\xAF", false},
        {"overlong zero in three bytes", "\xE0\x80\x80", false},
        {"a surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"a lone continuation byte", "a\x80", false},
        {"cut short at the end", "ab\xE2\x82", false},
        {"cut short before ASCII", "\xC3z", false},
        {"a byte never used", "\xFF", false},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::isValidUtf8(c.text), c.valid) << c.label;
}

TEST(UnicodeTextTest, SanitisingReplacesEachIllFormedSequenceAndKeepsGoodText) {
    struct Case {
        const char* label;
        std::string text;
        std::string sanitized;
    };
    const std::string bad = "\xEF\xBF\xBD";
    // One U+FFFD stands for the longest prefix that could still have become a character. E2 82 is
    // such a prefix and gives one; A0 cannot follow ED, so ED A0 80 gives three. The split literal
    // "\x80" "b" keeps the b out of the hex escape.
    const Case cases[] = {
        {"well-formed text stays byte for byte", std::string("a\0\xC3\xA9\xF4\x8F\xBF\xBF\xEF\xBF\xBF", 11),
         std::string("a\0\xC3\xA9\xF4\x8F\xBF\xBF\xEF\xBF\xBF", 11)},
        {"a lone continuation byte", "a\x80" "b", "a" + bad + "b"},
        {"a sequence cut short keeps the ASCII after it", "\xE2\x82z", bad + "z"},
        {"cut short at the end", "ab\xF0\x9F", "ab" + bad},
        {"an overlong slash is two bad bytes", "\xC0\xAF", bad + bad},
        {"a surrogate", "\xED\xA0\x80", bad + bad + bad},
        {"above U+10FFFF", "\xF4\x90\x80\x80", bad + bad + bad + bad},
        {"bytes never used", "\xFF\xFE", bad + bad},
    };
    for (const Case& c : cases) {
        const std::string sanitized = platform::sanitizedUtf8(c.text);
        EXPECT_EQ(sanitized, c.sanitized) << c.label;
        EXPECT_TRUE(platform::isValidUtf8(sanitized)) << c.label;
    }
}

TEST(UnicodeTextTest, CanonicallyEquivalentTextsAreEqualAndBrokenTextsOnlyToThemselves) {
    // One code point against e plus U+0301: the bytes differ, the text is the same.
    EXPECT_TRUE(platform::canonicallyEqual("caf\u00E9", "cafe\u0301"));
    EXPECT_TRUE(platform::canonicallyEqual("\u212B", "\u00C5"));  // the angstrom sign and A with ring
    EXPECT_FALSE(platform::canonicallyEqual("caf\u00E9", "cafe"));
    EXPECT_FALSE(platform::canonicallyEqual("\uFB01", "fi"));  // compatibility, not canonical
    // Both would read as U+FFFD; different bytes stay different.
    EXPECT_FALSE(platform::canonicallyEqual("\xFF", "\xFE"));
    EXPECT_FALSE(platform::canonicallyEqual("\xFF", "\uFFFD"));
    EXPECT_TRUE(platform::canonicallyEqual("\xFF", "\xFF"));
}

TEST(UnicodeTextTest, TrimsTheWhiteSpaceSetAtBothEndsAndStopsAtBrokenBytes) {
    struct Case {
        const char* label;
        std::string text;
        std::string trimmed;
    };
    const Case cases[] = {
        {"nothing to trim", "96.5", "96.5"},
        {"ASCII spaces and line breaks", " \t\r\n 4 \n", "4"},
        {"no-break space and ideographic space", "\u00A0 0.5\u3000", "0.5"},
        {"line separator, next line and em space", "\u2028\u0085\u20035\u2003", "5"},
        {"inner white space stays", "\u00A0a b\u00A0", "a b"},
        {"only white space", " \u00A0\u3000 ", ""},
        {"empty", "", ""},
        {"a zero-width space is no White_Space", "\u200B1", "\u200B1"},
        {"a broken byte ends the trim", "\xC2 1 \xC2", "\xC2 1 \xC2"},
        {"cut short after white space", "\u00A0\xE3\x80", "\xE3\x80"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::trimUnicodeWhiteSpace(c.text), c.trimmed) << c.label;
}

}  // namespace
}  // namespace fuzzmoor::test
