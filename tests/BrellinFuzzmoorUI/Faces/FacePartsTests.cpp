// The face's small parts drawn and clicked offscreen: the lamp lit and dark,
// the footswitch's click, the screw, and the note glyphs with their cached
// templates, checked by their pixels.
#include "BrellinFuzzmoorUI/Faces/FaceFrame.h"
#include "BrellinFuzzmoorUI/Faces/FootswitchButton.h"
#include "BrellinFuzzmoorUI/Faces/LEDIndicator.h"
#include "BrellinFuzzmoorUI/Faces/NoteGlyphView.h"
#include "BrellinFuzzmoorUI/Faces/ScrewDot.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "tests/support/ui/ImageChecks.h"
#include "tests/support/ui/UiTest.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPixmap>
#include <QtTest/QTest>

namespace fuzzmoor::test {
namespace {

using namespace fuzzmoor::ui;

class FacePartsTest : public UiTest {};

/// Whether the template has ink (any opacity) at pixel (x, y).
bool inked(const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)) > 0; }

// QRect's bottom() and right() are the last row and column inside it, so the loops with <= visit
// width times height pixels: QRect(40, 53, 8, 8) covers x 40 to 47 and gives at most 64. Pixels
// outside the image are skipped, so an area may overhang it.
int inkedIn(const QImage& image, const QRect& area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.valid(x, y) && inked(image, x, y)) ++count;
    return count;
}

TEST_F(FacePartsTest, TheLampIsAGreenDotWithAGlowWhenLitAndADarkDotWithout) {
    LEDIndicator lamp(true);
    show(lamp, {LEDIndicator::boxSize, LEDIndicator::boxSize});
    const QImage lit = grab(lamp, "lit");
    // At 16 by 16 one picture pixel is one widget unit, which the coordinates below rely on.
    EXPECT_EQ(lit.size(), QSize(16, 16));
    EXPECT_TRUE(pixelNear(lit, 8, 8, brellin::ui::KitColors::meterGreen(), 3)) << describe(lit.pixelColor(8, 8));
    // The glow reaches past the 10-pixel dot towards the box's edge.
    EXPECT_TRUE(hueOf(brellin::ui::KitColors::meterGreen(), 0.05)(lit.pixelColor(1, 8))) << describe(lit.pixelColor(1, 8));

    // The same widget is switched, so the second picture also shows that setOn() reaches a lamp
    // already on screen.
    lamp.setOn(false);
    const QImage dark = grab(lamp, "dark");
    EXPECT_TRUE(pixelNear(dark, 8, 8, QColor(38, 38, 38), 3)) << describe(dark.pixelColor(8, 8));
    // A 10-pixel dot centred in the 16-pixel box spans x 3 to 13, so x 1 lies outside it: the glow
    // colours it when lit, and the bare window shows there when dark.
    EXPECT_TRUE(pixelNear(dark, 1, 8, brellin::ui::KitColors::window(), 2)) << "no glow: " << describe(dark.pixelColor(1, 8));
}

TEST_F(FacePartsTest, AFootswitchClickRunsItsActionOnceAndAPressCarriedOffItNone) {
    // The action captures this counter by reference, so it is declared before the button and
    // outlives it.
    int runs = 0;
    FootswitchButton footswitch([&runs] { ++runs; });
    show(footswitch, {FootswitchButton::diameter, FootswitchButton::diameter});
    QTest::mouseClick(&footswitch, Qt::LeftButton, {}, QPoint(22, 22));
    EXPECT_EQ(runs, 1);
    // The corner is about 29.7 pixels from (22, 22), further out than the rim checked below at 21,
    // so the whole rectangle takes clicks and not just the drawn disc.
    QTest::mouseClick(&footswitch, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(runs, 2) << "anywhere on the button";
    // Neither the press released at x 80 nor the right click may add to the count, so the one
    // check after both still expects 2.
    QTest::mousePress(&footswitch, Qt::LeftButton, {}, QPoint(22, 22));
    QTest::mouseRelease(&footswitch, Qt::LeftButton, {}, QPoint(80, 22));
    QTest::mouseClick(&footswitch, Qt::RightButton, {}, QPoint(22, 22));
    EXPECT_EQ(runs, 2);

    const QImage picture = grab(footswitch, "footswitch");
    // The greys are fractions of 255: 0.25 gives 64, 0.5 gives 128 and 0.18 gives 46. The cap's
    // flat middle is held to 3, while the narrow rings near the edge get 12, which leaves room for
    // blended edge pixels.
    EXPECT_TRUE(pixelNear(picture, 22, 22, QColor(64, 64, 64), 3)) << "the cap, grey 0.25";
    EXPECT_TRUE(pixelNear(picture, 22, 1, QColor(128, 128, 128), 12)) << "the rim, grey 0.5";
    EXPECT_TRUE(pixelNear(picture, 22, 3, QColor(46, 46, 46), 12)) << "the body, grey 0.18";
}

TEST_F(FacePartsTest, TheScrewShowsItsCrossSlotOnADarkHead) {
    ScrewDot screw;
    show(screw, {ScrewDot::diameter, ScrewDot::diameter});
    const QImage picture = grab(screw, "screw");
    // (4, 2) lies on the upright arm of the cross and (2, 2) beside it on the head. They are
    // compared with each other and with the window, slot darker than head darker than window, so
    // no exact shade is fixed here.
    const QColor slot = picture.pixelColor(4, 2);
    const QColor head = picture.pixelColor(2, 2);
    EXPECT_LT(slot.value(), head.value()) << describe(slot) << " against " << describe(head);
    EXPECT_LT(head.value(), brellin::ui::KitColors::window().value()) << "the head darkens what is behind it";
}

TEST_F(FacePartsTest, TheDottedQuarterHasItsDotRightOfTheHeadAndNothingBeyond) {
    const QImage glyph = NoteGlyphView::templateImage(NoteDivision::dottedQuarter);
    // 54 by 78 is the 18 by 26 design space at three pixels a unit. The size is asserted because
    // the pixel positions that follow depend on it.
    ASSERT_EQ(glyph.size(), QSize(54, 78));
    // The dot's square: x 13.1 to 16.1, y 17.5 to 20.5, three pixels a unit.
    EXPECT_GT(inkedIn(glyph, QRect(40, 53, 8, 8)), 40);
    // The dot ends at 16.1 units, pixel 48.3, so column 48 may still carry ink and the empty strip
    // starts at 49.
    EXPECT_EQ(inkedIn(glyph, QRect(49, 0, 5, 78)), 0) << "nothing right of the dot";
    // The filled head ends at 10.8 units, pixel 32.4, and the dot starts at 13.1 units, pixel
    // 39.3. Columns 35 to 38 lie clear of both.
    EXPECT_EQ(inkedIn(glyph, QRect(35, 52, 4, 10)), 0) << "the gap between head and dot";
    EXPECT_TRUE(inked(glyph, 31, 40)) << "the stem at x 10.5";
    EXPECT_EQ(qAlpha(glyph.pixel(10, 57)), 255) << "a filled head";
    QImage copy = glyph;
    copy.save(QString::fromStdString((uiArtifactsFolder() / "FacePartsTest.dottedQuarterTemplate.png").string()));
}

TEST_F(FacePartsTest, TheWholeNoteIsAHollowHeadWithoutStemAndTheSixteenthTripletHasTwoFlagsAndAThree) {
    const QImage whole = NoteGlyphView::templateImage(NoteDivision::whole);
    // The head spans x 1.5 to 11.5 (and half its 1.5-unit outline either side).
    const auto head = horizontalSpan(whole, 57, [](const QColor& c) { return c.alpha() > 128; });
    ASSERT_TRUE(head);
    // Half the outline is 0.75 units or 2.25 pixels, so the ink starts near 4.5 - 2.25 = 2.25 and
    // ends near 34.5 + 2.25 = 36.75. The tolerance of 1.5 takes up the rounding to whole pixels.
    EXPECT_NEAR(head->first, 1.5 * 3 - 2, 1.5);
    EXPECT_NEAR(head->last, 11.5 * 3 + 1, 1.5);
    EXPECT_EQ(qAlpha(whole.pixel(20, 57)), 0) << "hollow";
    // The head's top is at 16 units, pixel 48, and its outline reaches up to about 45.75, so rows
    // 0 to 43 would hold nothing but a stem or flags.
    EXPECT_EQ(inkedIn(whole, QRect(0, 0, 54, 44)), 0) << "no stem, no flags";

    const QImage triplet = NoteGlyphView::templateImage(NoteDivision::sixteenthTriplet);
    // Each flag ends at (16, y + 6): y 8 and 11.5.
    for (const double y : {8.0, 11.5}) {
        // This is half a unit above the flag's tip: y 8 gives row 40 and y 11.5 gives row 51. The
        // area takes two rows above it and one below.
        const int end = static_cast<int>((y + 5.5) * 3);
        EXPECT_GT(inkedIn(triplet, QRect(45, end - 2, 5, 4)), 3) << "the flag from y " << y;
    }
    EXPECT_GT(inkedIn(triplet, QRect(21, 2, 12, 20)), 10) << "the 3 around (9, 4)";
    EXPECT_GT(inkedIn(triplet, QRect(3, 10, 3, 8)), 3) << "the bracket's left foot";
    EXPECT_GT(inkedIn(triplet, QRect(48, 10, 3, 8)), 3) << "the bracket's right foot";
}

TEST_F(FacePartsTest, TheGlyphScalesToItsCanvasFromTheTopLeft) {
    NoteGlyphView doubled(NoteDivision::quarter);
    show(doubled, {36, 52});
    const QImage big = grab(doubled, "36x52");
    // Near black is wanted, with the brightest channel under 12, so half-blended edge pixels do
    // not lengthen the span.
    const auto black = [](const QColor& c) { return c.value() < 12; };
    // The stem at x 10.5 runs from y 8 to 19: at twice the size, x 21, y 16 to 38.
    const auto stem = verticalSpan(big, 21, black);
    ASSERT_TRUE(stem);
    EXPECT_NEAR(stem->first, 16, 1);

    NoteGlyphView wide(NoteDivision::quarter);
    show(wide, {36, 26});
    const QImage flat = grab(wide, "36x26");
    const auto stemAtOne = verticalSpan(flat, 10, black);
    ASSERT_TRUE(stemAtOne) << "scale 1, kept to the left";
    EXPECT_NEAR(stemAtOne->first, 8, 1);
    // The scale is the smaller of 36/18 and 26/26, so the glyph fills the left 18 columns. Centred
    // instead, it would start at x 9 and put its stem at 19.5, inside this area.
    EXPECT_EQ(countPixels(flat, QRect(18, 0, 18, 26), black), 0);
}

TEST_F(FacePartsTest, ATemplateIsRenderedOnceAndTintedInAnyColour) {
    const QImage first = NoteGlyphView::templateImage(NoteDivision::eighth);
    const QImage second = NoteGlyphView::templateImage(NoteDivision::eighth);
    // Copies of a QImage share one cacheKey until one is changed, while a new rendering gets a new
    // key. Equal keys therefore show that the second call returned the stored image.
    EXPECT_EQ(first.cacheKey(), second.cacheKey());
    EXPECT_NE(first.cacheKey(), NoteGlyphView::templateImage(NoteDivision::quarter).cacheKey());

    QImage canvas(54, 78, QImage::Format_ARGB32);
    canvas.fill(Qt::black);
    {
        // The painter's scope ends the painting before the canvas pixels are read.
        QPainter painter(&canvas);
        NoteGlyphView::paintTemplate(painter, NoteDivision::eighth, QRectF(0, 0, 54, 78),
                                     brellin::ui::KitColors::orange());
    }
    EXPECT_GT(countPixels(canvas, canvas.rect(), near(brellin::ui::KitColors::orange(), 4)), 100);
    // Tinted ink over black can only mix orange with black, so a pixel with more blue than this
    // would come from another colour.
    EXPECT_EQ(countPixels(canvas, canvas.rect(), [](const QColor& c) { return c.blue() > 40; }), 0)
        << "nothing but orange over the black";
}

TEST_F(FacePartsTest, AFaceBackgroundIsSharedOnlyByFacesOfTheSameColourSizeAndRatio) {
    const QSize size(120, 200);
    const QColor red(180, 40, 40);
    const QPixmap shared = renderFaceBackground(size, red, 2.0);
    // The shared pixmap is what painting the face afresh gives.
    QPixmap fresh(size * 2);
    // The ratio is set before the painter opens, so the face is painted in 120 by 200 logical
    // units on 240 by 400 pixels.
    fresh.setDevicePixelRatio(2.0);
    // A new QPixmap's pixels are undefined, and the comparison below would pick up any that the
    // face leaves unpainted.
    fresh.fill(Qt::transparent);
    {
        QPainter painter(&fresh);
        paintFaceBackground(painter, size, red);
    }
    // Image equality compares pixels, not cache keys, so two separate paintings can match here.
    EXPECT_EQ(shared.toImage(), fresh.toImage());
    EXPECT_EQ(renderFaceBackground(size, red, 2.0).cacheKey(), shared.cacheKey()) << "painted once";

    struct Other {
        const char* what;
        QSize size;
        QColor color;
        double ratio;
    };
    // Each row differs from the shared face in one respect and by a small step: one unit of blue
    // or alpha, one pixel of width or height, or the ratio. A cache key that left that respect out
    // would hand back the shared pixmap and fail its row.
    for (const Other& other : {Other{"another colour", size, QColor(180, 40, 41), 2.0},
                               Other{"a translucent colour", size, QColor(180, 40, 40, 254), 2.0},
                               Other{"another width", QSize(121, 200), red, 2.0},
                               Other{"another height", QSize(120, 201), red, 2.0},
                               Other{"another ratio", size, red, 1.0}}) {
        const QPixmap background = renderFaceBackground(other.size, other.color, other.ratio);
        EXPECT_NE(background.cacheKey(), shared.cacheKey()) << other.what;
        // A pixmap's size counts device pixels: 121 by 200 at ratio 2 is 242 by 400.
        EXPECT_EQ(background.size(), other.size * other.ratio) << other.what;
        EXPECT_EQ(background.devicePixelRatio(), other.ratio) << other.what;
    }
}

}  // namespace
}  // namespace fuzzmoor::test
