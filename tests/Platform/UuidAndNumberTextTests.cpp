/*
 * Checks the text forms of doubles and UUIDs against exact strings and fixed patterns. Number
 * formatting is table driven; UUIDs are tested by drawing many random ones and by parsing good and
 * malformed spellings. The fixed-decimal test changes the locale of the whole process while it
 * runs and puts it back at the end.
 */
#include "Platform/NumberText.h"
#include "Platform/Uuid.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <set>
#include <string>

namespace fuzzmoor::test {

TEST(NumberTextTest, ShortestRoundTripForms) {
    // Whole values keep a .0, as 48000.0 does, but an exponent form stays bare: 1e+300.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0.0"},
        {-1.0, "-1.0"},
        {44100.5, "44100.5"},
        {48000.0, "48000.0"},
        {std::nan(""), "nan"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {5e-324, "5e-324"},
        {0.1, "0.1"},
        {1e300, "1e+300"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::formatShortestDouble(c.value), c.text) << c.text;
}

TEST(NumberTextTest, FixedFormsRoundAsPrintfAndIgnoreTheLocale) {
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {0.5, 3, "0.500"},
        {-12.34, 1, "-12.3"},
        {2.6, 0, "3"},
        {2.6, 4, "2.6000"},
        {999.96, 1, "1000.0"},
        {0.125, 2, "0.12"},  // halfway cases go to even, as printf's do
        {-0.04, 1, "-0.0"},
        {1.0 / 3.0, 99, "0.33333333333333331"},  // held to 17 decimals
        {7.5, -4, "8"},                         // and to none
        {std::nan(""), 2, "nan"},
        {-std::numeric_limits<double>::infinity(), 1, "-inf"},
    };
    // A process switched to a locale with a decimal comma (as a desktop toolkit
    // does) must still get points; the locale may be missing on the machine.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // When the locale is missing, setlocale changes nothing. The old name was copied into a
    // std::string first, because this call may overwrite the buffer it came from.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    for (const auto& c : cases) EXPECT_EQ(platform::formatFixed(c.value, c.decimals), c.text) << c.text;
    // The largest double has 309 digits before the point, so the text is 327 characters long.
    EXPECT_EQ(platform::formatFixed(std::numeric_limits<double>::max(), 17).size(), 309u + 1u + 17u);
    // The checks above are EXPECTs, so a failure still reaches this restore; an ASSERT would
    // return with the locale switched.
    std::setlocale(LC_ALL, previous.c_str());
}

TEST(UuidTest, RandomIsUpperCaseVersion4AndUnique) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const auto u = platform::Uuid::random();
        const auto text = u.toString();
        // Ends the test on a wrong length before indexes 14 and 19 are read. In the 8-4-4-4-12
        // layout they open the third and fourth groups: the version digit, and the variant digit,
        // whose top bits 10 allow 8, 9, A or B.
        ASSERT_EQ(text.size(), 36u);
        EXPECT_EQ(text[14], '4');
        EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos);
        for (char c : text) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == '-');
        EXPECT_TRUE(seen.insert(text).second);
    }
}

TEST(UuidTest, ParsesEitherCaseAndRejectsMalformed) {
    const auto upper = platform::Uuid::parse("0F8FAD5B-D9CB-469F-A165-70867728950E");
    const auto lower = platform::Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");
    ASSERT_TRUE(upper && lower);
    EXPECT_EQ(*upper, *lower);
    EXPECT_EQ(lower->toString(), "0F8FAD5B-D9CB-469F-A165-70867728950E");
    // Beyond the empty text, each breaks one rule: a digit short, X for a hyphen, G as a digit, a
    // digit too many, a brace for the first digit.
    for (const char* bad : {"", "0F8FAD5B-D9CB-469F-A165-70867728950", "0F8FAD5BXD9CB-469F-A165-70867728950E",
                            "0G8FAD5B-D9CB-469F-A165-70867728950E", "0F8FAD5B-D9CB-469F-A165-70867728950E0",
                            "{F8FAD5B-D9CB-469F-A165-70867728950E"})
        EXPECT_FALSE(platform::Uuid::parse(bad)) << bad;
}

}  // namespace fuzzmoor::test
