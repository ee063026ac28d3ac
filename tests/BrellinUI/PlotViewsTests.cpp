// The envelope and scatter plots as drawn: phase colours, the dashed node
// marks, the flat line of an envelope without segments, the dots' places and
// the zero line, all on the rounded panel.
#include "BrellinSynth/Envelopes/Envelope.h"
#include "BrellinUI/BrellinEnvelopeView.h"
#include "BrellinUI/BrellinScatterView.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "tests/support/ui/ImageChecks.h"
#include "tests/support/ui/UiTest.h"

#include <gtest/gtest.h>

namespace fuzzmoor::test {
namespace {

using namespace brellin::ui;
using brellin::Envelope;

class PlotViewTest : public UiTest {};

/// Pixels of `color`'s hue in column `x`, from `top` down.
int hueInColumn(const QImage& image, int x, const QColor& color, int top = 0) {
    return countPixels(image, QRect(x, top, 1, image.height() - top), hueOf(color));
}

TEST_F(PlotViewTest, AReleasedEnvelopeIsCyanThenOrangeWithItsReleaseMark) {
    BrellinEnvelopeView view(Envelope(Envelope::Breakpoints{.levels = {0, 1, 0}, .durations = {0.1, 0.9}, .releaseNode = 1}),
                             600, 200);
    EXPECT_EQ(view.size(), QSize(600, 200)) << "fixed at its given size";
    show(view, {600, 200});
    const QImage picture = grab(view, "released");
    // Segment 0 rises from (0, 183.3) to (60, 16.7): cyan at x = 30, level 0.5.
    const auto rising = verticalSpan(picture, 30, hueOf(KitColors::cyan()));
    ASSERT_TRUE(rising.has_value());
    EXPECT_NEAR((rising->first + rising->last) / 2.0, 100.0, 3.0);
    EXPECT_EQ(hueInColumn(picture, 30, KitColors::orange()), 0);
    // Segment 1 falls back to 0 over the rest: orange at x = 330, level 0.5.
    const auto falling = verticalSpan(picture, 330, hueOf(KitColors::orange()));
    ASSERT_TRUE(falling.has_value());
    EXPECT_NEAR((falling->first + falling->last) / 2.0, 100.0, 3.0);
    EXPECT_EQ(hueInColumn(picture, 330, KitColors::cyan()), 0);

    // The release mark: a dashed orange line down x = w / 10 (4 on, 3 off),
    // "R" to its right near the top.
    const int column = 59;  // a one-pixel line on x = 60 covers 59.5 ... 60.5
    int on = 0, gaps = 0;
    bool previous = false;
    for (int y = 20; y < 180; ++y) {
        const bool orange = hueOf(KitColors::orange())(picture.pixelColor(column, y)) ||
                            hueOf(KitColors::orange())(picture.pixelColor(column + 1, y));
        if (orange) ++on;
        if (previous && !orange) ++gaps;
        previous = orange;
    }
    EXPECT_NEAR(on / 160.0, 4.0 / 7.0, 0.08) << "dashed";
    EXPECT_GE(gaps, 20);
    EXPECT_GT(countPixels(picture, QRect(63, 0, 9, 13), hueOf(KitColors::orange())), 6) << "the R";
    EXPECT_EQ(countPixels(picture, picture.rect(), hueOf(KitColors::green())), 0) << "no loop";

    // The rounded panel: corners left to what lies under the view.
    EXPECT_TRUE(pixelNear(picture, 300, 60, KitColors::plotPanel(), 4));
    EXPECT_FALSE(pixelNear(picture, 0, 0, KitColors::plotPanel(), 2));
}

TEST_F(PlotViewTest, AnEnvelopeWithoutSegmentsIsOneCyanLine) {
    const struct {
        const char* name;
        Envelope envelope;
        int row;
    } cases[] = {
        {"one-level", Envelope(Envelope::Breakpoints{.levels = {0.3}}), 60},
        // Value 0 in the range 0...1: the bottom edge, half of the line inside.
        {"no-levels", Envelope(), 119},
    };
    for (const auto& c : cases) {
        BrellinEnvelopeView view(c.envelope, 300, 120);
        show(view, {300, 120});
        const QImage picture = grab(view, c.name);
        const auto line = horizontalSpan(picture, c.row, hueOf(KitColors::cyan()));
        ASSERT_TRUE(line.has_value()) << c.name;
        EXPECT_GT(line->length(), 290) << c.name;
        EXPECT_EQ(countPixels(picture, QRect(0, 0, 300, c.row - 2), hueOf(KitColors::cyan())), 0) << c.name;
    }
}

TEST_F(PlotViewTest, ScatterDotsAndTheZeroLine) {
    const QColor dots(0xff, 0x45, 0x3a);
    BrellinScatterView three({1, 2, 3}, std::nullopt, dots, true, 120, 60);
    show(three, {120, 60});
    const QImage spread = grab(three, "one-two-three");
    // At h 11/12, h / 2 and h / 12 on the left edge, the centre and the right
    // edge (the edge dots half clipped).
    EXPECT_TRUE(pixelNear(spread, 1, 55, dots, 30)) << describe(spread.pixelColor(1, 55));
    EXPECT_TRUE(pixelNear(spread, 60, 30, dots, 30)) << describe(spread.pixelColor(60, 30));
    EXPECT_TRUE(pixelNear(spread, 118, 5, dots, 30)) << describe(spread.pixelColor(118, 5));
    EXPECT_FALSE(pixelNear(spread, 60, 5, dots, 60));
    const auto centreDot = horizontalSpan(spread, 30, near(dots, 60));
    ASSERT_TRUE(centreDot.has_value());
    EXPECT_LE(centreDot->length(), 6) << "diameter 5";

    const auto zeroLine = [](const QImage& image, int row) {
        return countPixels(image, QRect(10, row, 100, 1), [](const QColor& c) { return c.red() > KitColors::plotPanel().red() + 5; });
    };
    BrellinScatterView around({-1, 1}, PlotRange{-2, 2}, dots, true, 120, 60);
    show(around, {120, 60});
    EXPECT_GT(zeroLine(grab(around, "zero-line"), 29) + zeroLine(grab(around, "zero-line"), 30), 90);
    BrellinScatterView without({-1, 1}, PlotRange{-2, 2}, dots, false, 120, 60);
    show(without, {120, 60});
    EXPECT_EQ(zeroLine(grab(without, "no-zero-line"), 29) + zeroLine(grab(without, "no-zero-line"), 30), 0);
}

}  // namespace
}  // namespace fuzzmoor::test
