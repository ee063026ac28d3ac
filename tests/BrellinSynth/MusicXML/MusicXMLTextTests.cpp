// The text pieces every MusicXML writer shares: escaping that always gives
// well-formed XML, and the locale-free number format.
#include "BrellinSynth/MusicXML/MusicXMLText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace fuzzmoor::test {
namespace {

using brellin::musicxml::musicXMLNumber;
using brellin::musicxml::xmlEscaped;

TEST(MusicXMLTextTest, EscapesTheFiveSpecialsAndDropsOrMendsWhatXmlRefuses) {
    struct Case {
        const char* label;
        std::string text;
        std::string escaped;
    };
    // These three bytes are U+FFFD in UTF-8, the character that stands in for each byte sequence
    // that can't be decoded.
    const std::string replacement = "\xEF\xBF\xBD";
    // The control case passes an explicit length because its text holds a zero byte, and its
    // literal is split before "c" because the \x1F escape would otherwise take "c" as another hex
    // digit. In the broken sequence, \xC3 wants a continuation byte and "<" is none: only \xC3 is
    // replaced, and "<" must still come out as "&lt;". Surrogate and overlong bytes are replaced
    // one by one, so three bytes give three replacements.
    const Case cases[] = {
        {"the five entities", "Oboe & \"Alto\" <1>", "Oboe &amp; &quot;Alto&quot; &lt;1&gt;"},
        {"an apostrophe", "l'arco", "l&apos;arco"},
        {"plain text stays", "Fl\xC3\xBBte \xE2\x80\x94 \xF0\x9D\x84\x9E",
         "Fl\xC3\xBBte \xE2\x80\x94 \xF0\x9D\x84\x9E"},
        {"tab, line feed and carriage return stay", "a\tb\nc\rd", "a\tb\nc\rd"},
        {"the other controls go",
         std::string("a\0b\x01\x08\x0B\x0C\x0E\x1F"
                     "c",
                     11),
         "abc"},
        {"U+FFFE and U+FFFF go, U+FFFD and U+FFFC stay", "x\xEF\xBF\xBEy\xEF\xBF\xBFz\xEF\xBF\xBD\xEF\xBF\xBC",
         "xyz\xEF\xBF\xBD\xEF\xBF\xBC"},
        {"a broken sequence becomes U+FFFD", "a\xC3<", "a" + replacement + "&lt;"},
        {"a surrogate", "\xED\xA0\x80", replacement + replacement + replacement},
        {"an overlong slash", "\xC0\xAF", replacement + replacement},
        {"a lone byte above the ASCII range", "\x80", replacement},
        {"empty", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(xmlEscaped(c.text), c.escaped) << c.label;
}

TEST(MusicXMLTextTest, NumbersHaveAtMostThreeDecimalsAndNoTrailingZeros) {
    struct Case {
        double value;
        const char* text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Rounding comes before the zeros are cut: 0.9996 becomes 1.000 and then "1", while 0.99949
    // stays below the half and gives "0.999". Only zeros after the point go, so 440 keeps its last
    // one. 1e20 is written out in full, without an exponent.
    const Case cases[] = {
        {2.0, "2"},
        {-1.0, "-1"},
        {0.0, "0"},
        {2.5, "2.5"},
        {0.5, "0.5"},
        {-1.5, "-1.5"},
        {1.25, "1.25"},
        {0.125, "0.125"},
        {0.1, "0.1"},
        {-0.25, "-0.25"},
        {0.1234, "0.123"},
        {0.0004, "0"},
        {0.9996, "1"},
        {1.9999, "2"},
        {-0.9996, "-1"},
        {0.99949, "0.999"},
        {440.0, "440"},
        {1e20, "100000000000000000000"},
        {1234567.8126, "1234567.813"},
        {inf, "inf"},
        {-inf, "-inf"},
        {std::nan(""), "nan"},
    };
    for (const Case& c : cases) EXPECT_EQ(musicXMLNumber(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace fuzzmoor::test
