// The face parts' rules apart from their widgets, in tables: face colours,
// the flip, the stepped controls' current stop, dial angle, drag steps and
// segment shares, the fader's fill, thumb, pointer and text, the note
// glyphs' shapes and scale, and the tempo-sync knob's rows and help text.
#include "BrellinFuzzmoorUI/Faces/FaceLook.h"
#include "BrellinFuzzmoorUI/Faces/FaderRules.h"
#include "BrellinFuzzmoorUI/Faces/NoteGlyphShape.h"
#include "BrellinFuzzmoorUI/Faces/SteppedControlRules.h"
#include "BrellinFuzzmoorUI/Faces/TempoSyncRules.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace fuzzmoor::ui;
using brellin::ui::ParameterRange;

// Ordered comparisons with nan are false, so rows using it show which way a rule falls when no
// comparison holds. It stays out of the expected values, since nan does not equal itself.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// ---- Face colour and the flip -------------------------------------------------

struct ColorCase {
    std::string_view name;
    FaceColor expected;
};

class FaceColorOfName : public testing::TestWithParam<ColorCase> {};

// The name must match in full: a lower-case first letter or a trailing space already gives the
// default grey, as do unlisted and empty names.
TEST_P(FaceColorOfName, IsItsRowExactlyOrTheDefaultGrey) {
    EXPECT_EQ(pedalFaceColor(GetParam().name), GetParam().expected) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Names, FaceColorOfName,
                         testing::Values(ColorCase{"Overdrive", {0.85, 0.42, 0.08}},
                                         ColorCase{"California", {0.2, 0.28, 0.34}},
                                         ColorCase{"Fullerton Ivy League", {0.19, 0.19, 0.23}},
                                         ColorCase{"Auto Granulator", {0.24, 0.5, 0.56}},
                                         ColorCase{"overdrive", defaultFaceColor},
                                         ColorCase{"Overdrive ", defaultFaceColor},
                                         ColorCase{"Looper", defaultFaceColor},
                                         ColorCase{"Tape Looper", defaultFaceColor},
                                         ColorCase{"Whammy", defaultFaceColor},
                                         ColorCase{"", defaultFaceColor}));

// The test is "below a half", so a half itself goes to 0, and so does nan, for which the
// comparison is false. The flip does not restore odd values: 7 becomes 0, and the next flip gives
// 1.
TEST(FaceLookRules, TheFlipWritesOneBelowAHalfAndZeroOtherwise) {
    EXPECT_EQ(defaultFaceColor, (FaceColor{0.36, 0.36, 0.38}));
    const struct {
        double before;
        double after;
    } cases[] = {{0.0, 1.0}, {1.0, 0.0}, {0.5, 0.0}, {0.49, 1.0}, {nan, 0.0}, {-inf, 1.0}, {inf, 0.0}, {7.0, 0.0}};
    for (const auto& c : cases) {
        EXPECT_EQ(toggledValue(c.before), c.after) << c.before;
        // A new node per row starts from that row's value, so no flip carries over to the next,
        // and toggleNode() has to agree with toggledValue().
        const auto node = std::make_shared<brellin::UIParamNode>(c.before);
        toggleNode(*node);
        EXPECT_EQ(node->value(), c.after) << c.before;
    }
}

// ---- Stepped controls ---------------------------------------------------------

TEST(SteppedControlRules, TheNearestEntryIsCurrentAndTheEarlierWinsATie) {
    // With these stops 2.5 is as far from 2 as from 3 and stays at index 2, while 2.5001 moves on
    // to 3.
    const std::vector<double> stops{0.0, 1.0, 2.0, 3.0, 4.0};
    const struct {
        std::vector<double> values;
        double value;
        int expected;
    } cases[] = {
        {stops, 0.0, 0},  {stops, 2.2, 2},  {stops, 0.5, 0},    {stops, 2.5, 2},     {stops, 2.5001, 3},
        {stops, -9, 0},   {stops, 99, 4},   {stops, nan, 0},    {stops, inf, 0},     {{}, 1.0, 0},
        {{5.0}, -3, 0},   {{3.0, 1.0, 1.0}, 1.0, 1},            {{0.0, 10.0}, 5.0, 0}, {{10.0, 0.0}, 5.0, 0},
    };
    // Ties go by position, not by the lower value: 5 between {10, 0} gives index 0, the 10.
    // Infinity is equally far from every stop, so it also falls to index 0, whereas 99 gives the
    // last stop. An empty list gives 0 too, so a caller must check for entries before indexing
    // with the result.
    for (const auto& c : cases) EXPECT_EQ(nearestIndex(c.values, c.value), c.expected) << c.value;
}

// The angle is -135 + 270 * index / (count - 1): stop 2 of 5 gives -135 + 135 = 0. With one stop
// or none there is no interval to divide by, and the dial rests at the first angle.
TEST(SteppedControlRules, TheDialSweeps270DegreesFromTheFirstStopToTheLast) {
    EXPECT_EQ(selectorDialAngle(0, 5), -135.0);
    EXPECT_EQ(selectorDialAngle(2, 5), 0.0);
    EXPECT_EQ(selectorDialAngle(4, 5), 135.0);
    EXPECT_EQ(selectorDialAngle(1, 2), 135.0);
    EXPECT_EQ(selectorDialAngle(0, 1), -135.0) << "a single stop";
    EXPECT_EQ(selectorDialAngle(0, 0), -135.0) << "no stop";
}

// The steps are -translation / 22, rounded, then added to the start and held to the stops: -60
// gives 2.73, so 3 steps up, and -500 from stop 0 ends at 4 of 5. A translation that is nan or
// infinite leaves the start as it was, and a count of 0 or 1 gives stop 0.
TEST(SteppedControlRules, ADragTurnsOneStopPer22PixelsFromWhereItBegan) {
    // Five stops, from stop 0 unless said; negative translations are upwards.
    const struct {
        int start;
        double translation;
        int count;
        int expected;
    } cases[] = {
        {0, -10, 5, 0},  {0, -11, 5, 1}, {0, -60, 5, 3},  {0, -500, 5, 4}, {0, 40, 5, 0},  {3, 11, 5, 2},
        {3, 10.9, 5, 3}, {2, -33, 5, 4}, {2, 32.9, 5, 1}, {1, nan, 5, 1},  {0, -inf, 5, 0}, {0, -500, 1, 0},
        {0, -500, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(selectorDragTarget(c.start, c.translation, c.count), c.expected)
            << "from " << c.start << " by " << c.translation;
    // The steps are not held to any range here; that happens in selectorDragTarget(), which knows
    // the count.
    EXPECT_EQ(selectorDragSteps(-11), 1) << "half a step rounds away from zero";
    EXPECT_EQ(selectorDragSteps(11), -1);
    EXPECT_EQ(selectorDragSteps(-60), 3);
}

TEST(SteppedControlRules, SegmentsShareTheRowEquallyWithTheirSpacing) {
    // Three gaps of 3 leave 90 of the 99 pixels, so each of four segments is 22.5 wide and starts
    // 25.5 after the one before.
    EXPECT_EQ(segmentSpans(99, 4, 3), (std::vector<SegmentSpan>{{0, 22.5}, {25.5, 22.5}, {51, 22.5}, {76.5, 22.5}}));
    EXPECT_EQ(segmentSpans(40, 1, 3), (std::vector<SegmentSpan>{{0, 40}}));
    EXPECT_TRUE(segmentSpans(40, 0, 3).empty());
    // Two gaps of 3 need more than the 4 pixels there are, so the widths stop at 0 rather than
    // going negative. The starts still advance by the spacing, which puts the last one at 6, past
    // the row's end.
    EXPECT_EQ(segmentSpans(4, 3, 3), (std::vector<SegmentSpan>{{0, 0}, {3, 0}, {6, 0}})) << "too narrow";
}

// ---- Fader --------------------------------------------------------------------

TEST(FaderRules, TheValueIsShownHeldToTheRangeWithDecimalsForNarrowRanges) {
    // Ranges narrower than 5 show two decimals and wider ones none, so 4.99 and 5 sit on either
    // side of the switch. 0.5 without decimals prints "0", since the tie rounds to the even digit.
    const struct {
        double value;
        ParameterRange range;
        std::string text;
        double fraction;
    } cases[] = {
        {0.5, {0, 4.99}, "0.50", 0.5 / 4.99},
        {0.5, {0, 5}, "0", 0.1},
        {440.4, {20, 20000}, "440", (440.4 - 20) / 19980},
        {0.5, {0, 1}, "0.50", 0.5},
        {9.0, {0, 1}, "1.00", 1.0},
        {-3.0, {-1, 1}, "-1.00", 0.0},
        {nan, {2, 4}, "2.00", 0.0},
        {3.0, {3, 3}, "3.00", 0.0},
    };
    for (const auto& c : cases) {
        // Text and fill both hold the value to the range first: 9 in 0 to 1 reads "1.00" and fills
        // it all. nan counts as the lower end, and a range of one value has an empty fill instead
        // of dividing zero by zero.
        EXPECT_EQ(faderValueText(c.value, c.range), c.text) << c.value;
        EXPECT_DOUBLE_EQ(faderFillFraction(c.value, c.range), c.fraction) << c.value;
    }
}

// Pointer y grows downwards, so the value falls as y rises: 55 of 110 is half way, 20 + 0.5 *
// 19980 = 10010. The ends are compared exactly because a fader must be able to reach its limits
// without rounding error.
TEST(FaderRules, APointerSetsTheUpperEndAtTheTopAndTheLowerAtTheBottom) {
    const ParameterRange range{20, 20000};
    EXPECT_EQ(faderValueAt(0, 110, range), 20000.0);
    EXPECT_DOUBLE_EQ(faderValueAt(55, 110, range), 10010.0);
    EXPECT_EQ(faderValueAt(110, 110, range), 20.0);
    EXPECT_EQ(faderValueAt(-40, 110, range), 20000.0) << "beyond the top";
    EXPECT_EQ(faderValueAt(400, 110, range), 20.0) << "beyond the bottom";
    EXPECT_EQ(faderValueAt(nan, 110, range), 20.0);
    // With no height there is no position to work out, so the lower end is given, as it is for
    // nan.
    EXPECT_EQ(faderValueAt(30, 0, range), 20.0) << "an area of no height";
    EXPECT_EQ(faderValueAt(30, 110, {3, 3}), 3.0) << "a range of one value";
}

// The centre follows the fill between 2 and height - 2, so 109 of 110 is held to 108. At a height
// of 3 those limits cross, 2 against 1, and the centre goes to the middle, 1.5.
TEST(FaderRules, TheThumbsCentreStaysTwoPixelsFromEitherEnd) {
    const struct {
        double fill;
        double height;
        double centre;
    } cases[] = {{0, 110, 2}, {1, 110, 2}, {55, 110, 55}, {109, 110, 108}, {110, 110, 108}, {3, 3, 1.5}};
    for (const auto& c : cases) EXPECT_EQ(faderThumbCentre(c.fill, c.height), c.centre) << c.fill;
}

// ---- Note glyphs --------------------------------------------------------------

TEST(NoteGlyphRules, EachDivisionHasItsHeadStemFlagsDotAndTripletMark) {
    // The shape's fields run in the order filled head, stem, number of flags, dot, triplet mark.
    const struct {
        NoteDivision division;
        NoteGlyphShape shape;
    } cases[] = {
        {NoteDivision::whole, {false, false, 0, false, false}},
        {NoteDivision::dottedHalf, {false, true, 0, true, false}},
        {NoteDivision::half, {false, true, 0, false, false}},
        {NoteDivision::dottedQuarter, {true, true, 0, true, false}},
        {NoteDivision::quarter, {true, true, 0, false, false}},
        {NoteDivision::dottedEighth, {true, true, 1, true, false}},
        {NoteDivision::quarterTriplet, {true, true, 0, false, true}},
        {NoteDivision::eighth, {true, true, 1, false, false}},
        {NoteDivision::eighthTriplet, {true, true, 1, false, true}},
        {NoteDivision::sixteenth, {true, true, 2, false, false}},
        {NoteDivision::sixteenthTriplet, {true, true, 2, false, true}},
    };
    for (const auto& c : cases) EXPECT_EQ(noteGlyphShape(c.division), c.shape) << c.division.rawValue();

    const NoteGlyphShape whole = noteGlyphShape(NoteDivision::whole);
    EXPECT_EQ(noteHeadRect(whole), (GlyphRect{1.5, 16, 10, 6})) << "the whole note's wider head: x 1.5 to 11.5";
    const NoteGlyphShape dotted = noteGlyphShape(NoteDivision::dottedQuarter);
    EXPECT_DOUBLE_EQ(noteHeadRect(dotted).left + noteHeadRect(dotted).width, 10.8) << "0.3 right of the stem";
    // The dot starts 2.3 units right of the dotted quarter's head, which ends at 10.8.
    EXPECT_DOUBLE_EQ(noteDotRect(dotted).left, 13.1);
    EXPECT_EQ(noteFlagY(0), 8.0);
    // Flags are 3.5 units apart going down from the stem's top at 8.
    EXPECT_EQ(noteFlagY(1), 11.5);
}

// The scale is the smaller of width / 18 and height / 26, so the glyph fits both ways undistorted:
// 36 by 26 offers 2 and 1 and takes 1. A side of zero gives 0.
TEST(NoteGlyphRules, TheDesignSpaceScalesByTheSmallerRatio) {
    EXPECT_EQ(noteGlyphScale(18, 26), 1.0);
    EXPECT_EQ(noteGlyphScale(36, 52), 2.0);
    EXPECT_EQ(noteGlyphScale(36, 26), 1.0) << "the height limits";
    EXPECT_EQ(noteGlyphScale(54, 78), 3.0);
    EXPECT_EQ(noteGlyphScale(0, 26), 0.0);
}

// ---- Tempo-sync knob ----------------------------------------------------------

TEST(TempoSyncRules, RowsTheTempoCannotReachAreDisabledAndTheSelectionIsChecked) {
    // These rules work from the kind and the range, so the parameter's node can be null here.
    const TempoSyncableParam time{"time", "Time", nullptr, TempoSyncableParam::Kind::time, {0.02, 2.0}};
    // At 60 bpm the whole note (4 s) and the dotted half (3 s) lie beyond 2 s.
    const std::vector<DivisionRow> at60 = divisionRows(NoteDivision::dottedHalf, time, 60.0);
    // Free comes first, followed by the eleven divisions. The count is asserted because the rows
    // are indexed next.
    ASSERT_EQ(at60.size(), 12u);
    EXPECT_EQ(at60[0], (DivisionRow{std::nullopt, false, true})) << "Free";
    EXPECT_EQ(at60[1], (DivisionRow{NoteDivision::whole, false, false}));
    // The selected division stays current even though the tempo disables it: 3 s is past the 2 s
    // limit, but the menu still has to show what is chosen.
    EXPECT_EQ(at60[2], (DivisionRow{NoteDivision::dottedHalf, true, false}));
    EXPECT_EQ(at60[3], (DivisionRow{NoteDivision::half, false, true})) << "2 s is the limit itself";
    // From here on the notes are shorter than 2 s, down to the sixteenth triplet at 1/6 s, well
    // above the lower limit of 0.02 s.
    for (std::size_t i = 4; i < at60.size(); ++i) EXPECT_TRUE(at60[i].enabled) << i;
    for (std::size_t i = 1; i < at60.size(); ++i)
        EXPECT_EQ(at60[i].division, NoteDivision::allCases()[i - 1]) << "longest first";

    const std::vector<DivisionRow> free = divisionRows(std::nullopt, time, std::nullopt);
    EXPECT_TRUE(free[0].current);
    for (const DivisionRow& row : free) EXPECT_TRUE(row.enabled) << "without a clock nothing is disabled";

    // A rate parameter: fast notes at a fast tempo go beyond 10 Hz.
    const TempoSyncableParam rate{"rate", "Rate", nullptr, TempoSyncableParam::Kind::rate, {0.1, 10.0}};
    // At 240 bpm a quarter note comes 4 times a second, within 10 Hz, while six sixteenth triplets
    // to the quarter make 24 Hz. With no tempo there is no rate to compare, so nothing counts as
    // clamped.
    EXPECT_FALSE(divisionClamped(rate, NoteDivision::quarter, 240.0));
    EXPECT_TRUE(divisionClamped(rate, NoteDivision::sixteenthTriplet, 240.0));
    EXPECT_FALSE(divisionClamped(rate, NoteDivision::sixteenthTriplet, std::nullopt));
}

TEST(TempoSyncRules, TheHelpTextNamesTheKnob) {
    // The flag says whether the chosen note is clamped. The texts are compared whole, so a change
    // of wording has to be made here as well.
    EXPECT_EQ(syncHelpText("Time", false), "Sync Time to the tempo, or set it freely");
    EXPECT_EQ(syncHelpText("Time", true),
              "This note can't be represented at the current tempo \u2014 Time is clamped to its limit.");
}

}  // namespace
}  // namespace fuzzmoor::test
