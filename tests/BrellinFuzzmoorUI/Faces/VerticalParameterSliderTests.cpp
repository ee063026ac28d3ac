// The vertical fader on a live parameter: where a click and a drag set it,
// the one edit each drag reports, how it follows writes from elsewhere, and
// what it shows.
#include "BrellinFuzzmoorUI/Faces/VerticalParameterSlider.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "tests/support/ui/ImageChecks.h"
#include "tests/support/ui/UiTest.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <memory>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace fuzzmoor::ui;

// One reported edit. Equality compares the doubles exactly, so whole lists are compared only where
// the values come out exact; the drag test checks its fields one by one.
struct SliderEdit {
    PedalControlGroup group;
    std::string label;
    double before;
    double after;
    friend bool operator==(const SliderEdit&, const SliderEdit&) = default;
};

class VerticalParameterSliderTest : public UiTest {
protected:
    // The callback points at the fixture, which outlives the faders because they are locals of the
    // test body. Every fader given such a context adds to the same `edits`, in the order the edits
    // happen.
    ViewContext recording() {
        ViewContext context;
        context.recordEdit = [this](PedalControlGroup group, const std::string& label, double before, double after) {
            edits.push_back({group, label, before, after});
        };
        return context;
    }
    /// A click at height `y` of the fader's area.
    static void clickAt(VerticalParameterSlider& fader, int y) {
        QTest::mouseClick(&fader, Qt::LeftButton, {}, QPoint(fader.areaRect().center().x(), y));
    }

    std::vector<SliderEdit> edits;
};

TEST_F(VerticalParameterSliderTest, AClickSetsTheValueAtItsHeightAndRecordsOneEdit) {
    const auto node = std::make_shared<brellin::UIParamNode>(0.3);
    VerticalParameterSlider fader("Bass", node, {-12, 12}, recording());
    show(fader, fader.sizeHint());
    // The value falls evenly over the 110 pixels of the area: 12 - 24 x y/110 gives 12 at the top,
    // 0 at 55 and -12 at 110. The last is one pixel past the area's bottom row and is still taken.
    clickAt(fader, 0);
    EXPECT_EQ(node->value(), 12.0);
    clickAt(fader, 55);
    EXPECT_EQ(node->value(), 0.0);
    clickAt(fader, 110);
    EXPECT_EQ(node->value(), -12.0) << "the area's bottom edge";
    // The old value of each edit is the new value of the one before, so undoing them in turn would
    // lead back to 0.3.
    EXPECT_EQ(edits, (std::vector<SliderEdit>{{PedalControlGroup::slider, "Bass", 0.3, 12.0},
                                              {PedalControlGroup::slider, "Bass", 12.0, 0.0},
                                              {PedalControlGroup::slider, "Bass", 0.0, -12.0}}));
    // Below the area (the label) takes no pointer.
    QTest::mouseClick(&fader, Qt::LeftButton, {}, QPoint(fader.areaRect().center().x(), 118));
    EXPECT_EQ(node->value(), -12.0);
    EXPECT_EQ(edits.size(), 3u);
}

TEST_F(VerticalParameterSliderTest, ADragIsOneEditFromTheValueBeforeItAndClampsBeyondTheEnds) {
    const auto node = std::make_shared<brellin::UIParamNode>(0.25);
    VerticalParameterSlider fader("Mix", node, {0, 1}, recording());
    show(fader, fader.sizeHint());
    const int x = fader.areaRect().center().x();
    QTest::mousePress(&fader, Qt::LeftButton, {}, QPoint(x, 88));
    // 1 - 88/110 is 0.2. It is compared as `DOUBLE_EQ` because the division need not come out
    // exact, unlike the values held at the ends.
    EXPECT_DOUBLE_EQ(node->value(), 0.2) << "the thumb jumps to the press";
    QTest::mouseMove(&fader, QPoint(x, 40));
    QTest::mouseMove(&fader, QPoint(x, -300));
    EXPECT_EQ(node->value(), 1.0) << "held at the top";
    QTest::mouseMove(&fader, QPoint(x, 500));
    EXPECT_EQ(node->value(), 0.0) << "held at the bottom";
    QTest::mouseMove(&fader, QPoint(x, 22));
    QTest::mouseRelease(&fader, Qt::LeftButton, {}, QPoint(x, 22));
    EXPECT_DOUBLE_EQ(node->value(), 0.8);
    // The press and four moves wrote several values, but the drag is reported once, at the
    // release. The old value is the 0.25 from before the press, not the 0.2 the press jumped to.
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].before, 0.25);
    EXPECT_DOUBLE_EQ(edits[0].after, 0.8);
}

TEST_F(VerticalParameterSliderTest, AWriteFromElsewhereMovesTheFillAndRecordsNothing) {
    const auto node = std::make_shared<brellin::UIParamNode>(0.0);
    VerticalParameterSlider fader("Level", node, {0, 1}, recording());
    show(fader, fader.sizeHint());
    const QRect area = fader.areaRect();
    const auto lit = [](const QColor& c) { return c.value() > 120; };
    // The centre of the thumb runs over 106 pixels, from 108 at the bottom to 2 at the top, so
    // that the thumb stays inside the area. Half way is 108 - 53, which is the 55 expected below.
    EXPECT_EQ(fader.thumbRect().center().y(), 108.0) << "at the bottom the thumb's centre keeps 2 px off the end";
    // Only the area's rows: the texts below are lit too.
    const auto areaOf = [&area](const QImage& picture) { return picture.copy(0, 0, picture.width(), area.height()); };
    const QImage empty = areaOf(grab(fader, "empty"));
    // The thumb and the text are read straight after the write, so they must follow without any
    // event being processed in between.
    node->update(0.5);  // a MIDI controller, say
    EXPECT_EQ(fader.thumbRect().center().y(), 55.0);
    EXPECT_EQ(fader.valueText(), "0.50");
    const QImage half = areaOf(grab(fader, "half"));
    node->update(1.0);
    EXPECT_EQ(fader.thumbRect().center().y(), 2.0);
    const QImage full = areaOf(grab(fader, "full"));
    EXPECT_TRUE(edits.empty());

    // The groove's column: lit from the fill's top down, the thumb inside the area.
    const int column = area.center().x() - 2;
    const auto halfLit = verticalSpan(half, column, lit);
    ASSERT_TRUE(halfLit);
    EXPECT_NEAR(halfLit->first, 53, 2);
    EXPECT_NEAR(halfLit->last, 109, 1);
    const auto emptyLit = verticalSpan(empty, column, lit);
    ASSERT_TRUE(emptyLit) << "the thumb";
    EXPECT_GE(emptyLit->first, 105);
    EXPECT_LE(emptyLit->last, 109);
    const auto fullLit = verticalSpan(full, column, lit);
    ASSERT_TRUE(fullLit);
    EXPECT_LE(fullLit->first, 1);
    // The thumb is wider than the groove: at its edge only the thumb is lit.
    const auto thumbOnly = verticalSpan(half, area.center().x() - 8, lit);
    ASSERT_TRUE(thumbOnly);
    EXPECT_EQ(thumbOnly->first, 53);
    EXPECT_EQ(thumbOnly->last, 56);
}

TEST_F(VerticalParameterSliderTest, TheValueTextHasDecimalsOnlyForNarrowRanges) {
    const auto node = std::make_shared<brellin::UIParamNode>(440.4);
    VerticalParameterSlider hertz("Freq", node, {20, 20000});
    EXPECT_EQ(hertz.valueText(), "440");
    node->update(25000.0);
    EXPECT_EQ(hertz.valueText(), "20000") << "shown held to the range";
    EXPECT_EQ(node->value(), 25000.0) << "drawing never writes";
    const auto narrow = std::make_shared<brellin::UIParamNode>(0.5);
    // The two ranges sit on either side of the limit: 4.99 still gets two decimals and 5 gets
    // none, so the same 0.5 reads "0.50" on one and "0" on the other.
    EXPECT_EQ(VerticalParameterSlider("A", narrow, {0, 4.99}).valueText(), "0.50");
    EXPECT_EQ(VerticalParameterSlider("B", narrow, {0, 5}).valueText(), "0");
    VerticalParameterSlider labelled("Presence", narrow, {0, 1});
    show(labelled, labelled.sizeHint());
    // A long label may make the widget wider than the area, but the area keeps its fixed width.
    EXPECT_GE(labelled.width(), VerticalParameterSlider::areaWidth);
    EXPECT_EQ(labelled.areaRect().width(), VerticalParameterSlider::areaWidth);
    grab(labelled, "labelled");
}

}  // namespace
}  // namespace fuzzmoor::test
