// Barline styles, endings, repeats and page layout.
#include "BrellinSynth/Score/Values/BarlineStyle.h"
#include "BrellinSynth/Score/Values/Ending.h"
#include "BrellinSynth/Score/Values/PageLayout.h"
#include "BrellinSynth/Score/Values/RepeatStructure.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string_view>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

TEST(BarlineStyleTest, RawValuesAndBarStyles) {
    struct Case {
        BarlineStyle style;
        std::string_view raw, barStyle;
    };
    // Rows must follow the order of allCases(), since the loop pairs them by index. The raw value
    // and the MusicXML bar style differ for double, final and invisible.
    const Case cases[] = {
        {BarlineStyle::regular, "regular", "regular"}, {BarlineStyle::doubleBar, "double", "light-light"},
        {BarlineStyle::final, "final", "light-heavy"}, {BarlineStyle::heavy, "heavy", "heavy"},
        {BarlineStyle::dashed, "dashed", "dashed"},    {BarlineStyle::dotted, "dotted", "dotted"},
        {BarlineStyle::tick, "tick", "tick"},          {BarlineStyle::shortBar, "short", "short"},
        {BarlineStyle::invisible, "invisible", "none"},
    };
    // Stops the test before the loop if a style is added without a row, so that indexing stays
    // within both lists.
    ASSERT_EQ(BarlineStyle::allCases().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(BarlineStyle::allCases()[i], c.style) << c.raw;
        EXPECT_EQ(c.style.rawValue(), c.raw);
        EXPECT_EQ(c.style.musicXMLBarStyle(), c.barStyle);
        EXPECT_EQ(BarlineStyle::fromRawValue(c.raw), c.style);
    }
    // Matching is exact and case-sensitive, and neither a MusicXML bar style nor the C++ name
    // doubleBar passes for a raw value.
    for (const std::string_view text : {"Final", "light-heavy", "doubleBar", "none", ""})
        EXPECT_EQ(BarlineStyle::fromRawValue(text), std::nullopt) << text;
}

TEST(RepeatStructureTest, EmptinessAndSetEquality) {
    EXPECT_TRUE(RepeatStructure::none().isEmpty());
    // One filled field is enough to make the structure non-empty, here an ending alone and then a
    // backward repeat alone.
    EXPECT_FALSE((RepeatStructure{{}, {}, {Ending(1, 4, 4)}}).isEmpty());
    EXPECT_FALSE((RepeatStructure{{}, {8}, {}}).isEmpty());

    RepeatStructure a, b;
    // The same measures go into the two structures in different orders, which must affect neither
    // equality nor the hash.
    for (const int m : {1, 9, 5}) a.forwardRepeatMeasures.insert(m);
    for (const int m : {5, 1, 9}) b.forwardRepeatMeasures.insert(m);
    for (const int m : {4, 12}) a.backwardRepeatMeasures.insert(m);
    for (const int m : {12, 4}) b.backwardRepeatMeasures.insert(m);
    a.endings = b.endings = {Ending(1, 4, 4), Ending(2, 5, 6)};
    EXPECT_EQ(a, b);
    // Equal values must hash alike, or lookups in unordered containers would miss them.
    EXPECT_EQ(std::hash<RepeatStructure>()(a), std::hash<RepeatStructure>()(b));
    // Endings are an ordered list.
    b.endings = {Ending(2, 5, 6), Ending(1, 4, 4)};
    EXPECT_NE(a, b);
    // The two sets are not interchangeable.
    EXPECT_NE((RepeatStructure{{3}, {}, {}}), (RepeatStructure{{}, {3}, {}}));
}

TEST(PageLayoutTest, PageSizesInTenths) {
    using L = PageLayout;
    struct Case {
        const char* name;
        L layout;
        double width, height;
    };
    // Standard scaling puts 40 tenths in 7 mm, so the 210 mm width of A4 gives 210 * 40 / 7 =
    // 1200. Landscape swaps the two sides. The custom row sets 1 mm to 10 tenths, turning 100 by
    // 50 mm into 1000 by 500, and portrait leaves its wider side as the width.
    const Case cases[] = {
        {"A4 portrait", L(L::PageSize::a4, L::Orientation::portrait, L::Margins::standard, L::Scaling::standard), 1200.0,
         297.0 * (40.0 / 7.0)},
        {"A4 landscape", L(L::PageSize::a4, L::Orientation::landscape, L::Margins::standard, L::Scaling::standard),
         297.0 * (40.0 / 7.0), 1200.0},
        {"letter landscape", L(L::PageSize::letter, L::Orientation::landscape, L::Margins::all(10), L::Scaling::standard),
         279.4 * (40.0 / 7.0), 215.9 * (40.0 / 7.0)},
        {"custom at one tenth a millimetre",
         L(L::PageSize::custom(100, 50), L::Orientation::portrait, L::Margins::standard, L::Margins::all(0), {1, 10}),
         1000.0, 500.0},
    };
    for (const Case& c : cases) {
        // Doubles are compared exactly, so the table writes its products as millimetres * (40.0 /
        // 7.0); another order of operations could round differently in the last bit.
        EXPECT_EQ(c.layout.pageWidthTenths(), c.width) << c.name;
        EXPECT_EQ(c.layout.pageHeightTenths(), c.height) << c.name;
    }
    // A literal pins the A4 height independently of the formula used in the table.
    EXPECT_EQ(cases[0].layout.pageHeightTenths(), 1697.142857142857);
    // Millimetres are given as width then height in portrait: tabloid is 11 by 17 inches at 25.4
    // mm each.
    EXPECT_EQ(L::PageSize::tabloid.millimeters(), (L::PageSize::Millimeters{279.4, 431.8}));
    EXPECT_EQ(L::PageSize::legal.millimeters(), (L::PageSize::Millimeters{215.9, 355.6}));
    EXPECT_EQ(L::PageSize::a3.millimeters(), (L::PageSize::Millimeters{297.0, 420.0}));
    // The one-margins form sets odd and even pages alike.
    EXPECT_EQ(cases[0].layout.evenMargins, (L::Margins{15, 15, 15, 15}));
    EXPECT_EQ(cases[0].layout.oddMargins, cases[0].layout.evenMargins);
}

TEST(EndingDeathTest, AnEndingOutsideItsMeasuresStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // An ending may start and stop in the same measure.
    const Ending oneMeasure(1, 4, 4);
    EXPECT_EQ(oneMeasure.stopMeasure(), 4);
    // Each of these calls breaks one rule: a start at measure 0, an ending number of 0, and a stop
    // at 4 before the start at 5. The message repeats all three values, so the bad one can be read
    // from it.
    EXPECT_DEATH(Ending(1, 0, 2), "Ending: number 1 over measures 0...2");
    EXPECT_DEATH(Ending(0, 3, 4), "Ending: number 0 over measures 3...4");
    EXPECT_DEATH(Ending(2, 5, 4), "Ending: number 2 over measures 5...4");
}

}  // namespace
}  // namespace fuzzmoor::test
