// The knob, slider, label and button on live parameters: what a gesture
// writes and reports, and how each follows the parameter.
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/ParameterButton.h"
#include "BrellinUI/ParameterKnob.h"
#include "BrellinUI/ParameterLabel.h"
#include "BrellinUI/ParameterSlider.h"
#include "tests/support/ui/ImageChecks.h"
#include "tests/support/ui/UiTest.h"

#include <gtest/gtest.h>

#include <QSlider>
#include <QtTest/QTest>

#include <memory>
#include <utility>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace brellin::ui;
using Edit = std::pair<double, double>;

// Puts each control on a UIParamNode and works in both directions: gestures on the control are
// checked by the node's value and the reported edits, and writes to the node by what the control
// shows. Each edit is a pair of the values before and after the gesture.
class ParameterControlsTest : public UiTest {};

TEST_F(ParameterControlsTest, AKnobDragSetsTheValueFromWhereTheDragWasFirstSeen) {
    const auto node = std::make_shared<brellin::UIParamNode>(0.25);
    ParameterKnob knob("Gain", node, {0, 1});
    std::vector<Edit> edits;
    knob.onEditingEnded([&](double start, double end) { edits.emplace_back(start, end); });
    show(knob, knob.sizeHint());
    // Read after show, once the knob has been given its size.
    const QPoint centre = knob.faceRect().center();

    // A press and a release without a pixel of movement is no drag.
    QTest::mousePress(&knob, Qt::LeftButton, {}, centre);
    QTest::mouseRelease(&knob, Qt::LeftButton, {}, centre);
    EXPECT_EQ(node->value(), 0.25);
    EXPECT_TRUE(edits.empty());

    // The first move fixes the origin: the 3 px to it move nothing.
    QTest::mousePress(&knob, Qt::LeftButton, {}, centre);
    QTest::mouseMove(&knob, centre + QPoint(0, -3));
    EXPECT_EQ(node->value(), 0.25);
    // 50 pixels above the origin at -3 add 0.25 to the starting 0.25, so the whole range of 1
    // takes 200 pixels.
    QTest::mouseMove(&knob, centre + QPoint(0, -53));
    EXPECT_DOUBLE_EQ(node->value(), 0.5);
    // 303 pixels below the origin would give 0.25 - 1.515, well under the range, so the value
    // stops at 0.
    QTest::mouseMove(&knob, centre + QPoint(0, 300));
    EXPECT_DOUBLE_EQ(node->value(), 0.0) << "held at lower";
    // The value is worked out from the origin and the starting value, not added up move by move.
    // Adding steps to the held 0 would give 303 / 200 and end at the top of the range instead of
    // at 0.25.
    QTest::mouseMove(&knob, centre + QPoint(0, -3));
    EXPECT_DOUBLE_EQ(node->value(), 0.25) << "back at the origin: no drift";
    QTest::mouseRelease(&knob, Qt::LeftButton, {}, centre + QPoint(0, -3));
    EXPECT_EQ(edits, (std::vector<Edit>{{0.25, 0.25}})) << "reported also when it ends where it began";

    // A press outside the face starts nothing.
    QTest::mousePress(&knob, Qt::LeftButton, {}, QPoint(centre.x(), knob.height() - 2));
    // The press decides: a pointer that went down below the face changes nothing, wherever it
    // moves afterwards.
    QTest::mouseMove(&knob, QPoint(centre.x(), 0));
    QTest::mouseRelease(&knob, Qt::LeftButton, {}, QPoint(centre.x(), 0));
    EXPECT_EQ(edits.size(), 1u);
}

TEST_F(ParameterControlsTest, AKnobShowsTheLiveValueWhoeverWritesIt) {
    const auto node = std::make_shared<brellin::UIParamNode>(0.5);
    ParameterKnob knob("Drive", node, {0, 1});
    show(knob, knob.sizeHint());
    node->update(30.0);  // above the range: the pointer rests at the end, the text is true
    // The knob keeps the true 30 although its range ends at 1; only the drawing is held to the
    // range.
    EXPECT_EQ(knob.shownValue(), 30.0);
    const QImage picture = grab(knob, "above-range");
    const QPoint centre = knob.faceRect().center();
    // This square below and to the right of the centre is where the accent colour shows when the
    // knob stands at its upper end.
    EXPECT_GT(countPixels(picture, QRect(centre.x() + 6, centre.y() + 6, 12, 12), hueOf(KitColors::accent())), 10);
}

TEST_F(ParameterControlsTest, ASliderMapsItsTravelThroughTheTaperAndReportsEachEdit) {
    const auto node = std::make_shared<brellin::UIParamNode>(2000.0);
    ParameterSlider slider("Tone", node, {20, 20000}, SliderTaper::exponential);
    std::vector<Edit> edits;
    slider.onEditingEnded([&](double start, double end) { edits.emplace_back(start, end); });
    show(slider, {400, 30});
    QSlider* bar = slider.slider();
    // The exponential taper places a value by its logarithm: log(2000 / 20) / log(20000 / 20) is 2
    // / 3. The bar holds whole steps, hence the small tolerance.
    EXPECT_NEAR(static_cast<double>(bar->value()) / ParameterSlider::travelSteps, 2.0 / 3.0, 1e-4);
    EXPECT_EQ(slider.valueText(), "2000");

    // A drag: pressed, moved to the middle, released.
    Q_EMIT bar->sliderPressed();
    // Half the travel gives the geometric middle of the range, 20 x sqrt(1000) = 632.456, and not
    // the arithmetic one near 10010.
    bar->setValue(ParameterSlider::travelSteps / 2);
    Q_EMIT bar->sliderReleased();
    EXPECT_NEAR(node->value(), 632.456, 0.01);
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].first, 2000.0);
    EXPECT_NEAR(edits[0].second, 632.456, 0.01);

    // A key step is an edit of its own.
    bar->setFocus();
    QTest::keyClick(bar, Qt::Key_Right);
    ASSERT_EQ(edits.size(), 2u);
    // The edit starts from the value the drag left behind, so consecutive edits join without a
    // gap.
    EXPECT_NEAR(edits[1].first, 632.456, 0.01);
    EXPECT_GT(edits[1].second, edits[1].first);
    EXPECT_EQ(edits[1].second, node->value());

    // A press and release without a move still reports, with equal values.
    Q_EMIT bar->sliderPressed();
    Q_EMIT bar->sliderReleased();
    EXPECT_EQ(edits.back().first, edits.back().second);

    // The model moves the slider without an edit.
    const std::size_t before = edits.size();
    // The node's write moves the bar to its last step. That movement must not be taken for a
    // gesture, so the number of edits stays as it was.
    node->update(20000.0);
    EXPECT_EQ(bar->value(), ParameterSlider::travelSteps);
    EXPECT_EQ(edits.size(), before);

    // A range of 5 to 5 has no width to divide by, and the node's 9 lies outside it. The bar rests
    // at 0.
    ParameterSlider empty("Empty", std::make_shared<brellin::UIParamNode>(9.0), {5, 5}, SliderTaper::linear);
    EXPECT_EQ(empty.slider()->value(), 0);
}

TEST_F(ParameterControlsTest, ALabelShowsItsDecimals) {
    const auto node = std::make_shared<brellin::UIParamNode>(2.6);
    ParameterLabel none("Steps", node, 0);
    ParameterLabel four("Ratio", node, 4);
    // 2.6 is rounded to the nearest whole number, not cut off to 2.
    EXPECT_EQ(none.valueText(), "3");
    EXPECT_EQ(four.valueText(), "2.6000");
    node->update(1.25);
    EXPECT_EQ(four.valueText(), "1.2500");
    // A negative number of decimals counts as none.
    EXPECT_EQ(ParameterLabel("Odd", node, -2).decimalPlaces(), 0);
}

TEST_F(ParameterControlsTest, TogglesSwitchBetweenTheirTwoValues) {
    // On means a value of at least 0.5, whatever the on value is. A press writes 0 when on and the
    // on value when off, so with an on value of 0.3 the toggle never reads as on.
    const struct {
        double value;
        double onValue;
        bool on;
        double written;
    } cases[] = {
        {0.49, 1.0, false, 1.0},
        {0.5, 1.0, true, 0.0},
        {0.0, 0.3, false, 0.3},
        {0.3, 0.3, false, 0.3},  // 0.3 is still off: the next press writes it again
    };
    for (const auto& c : cases) {
        // A fresh node for each case, so that what one press wrote does not become the next case's
        // start.
        const auto node = std::make_shared<brellin::UIParamNode>(c.value);
        ParameterButton button("Bypass", node, ParameterButton::Style::toggle);
        button.setOnValue(c.onValue);
        EXPECT_EQ(button.isOn(), c.on) << c.value;
        button.press();
        EXPECT_EQ(node->value(), c.written) << c.value;
    }
    // Without a node the toggle reads as off, and a press has nothing to write to.
    ParameterButton loose("Loose", nullptr, ParameterButton::Style::toggle);
    EXPECT_FALSE(loose.isOn());
    EXPECT_NO_FATAL_FAILURE(loose.press());
}

TEST_F(ParameterControlsTest, AToggleShowsItsStateAndAMomentaryButtonCallsItsAction) {
    const auto node = std::make_shared<brellin::UIParamNode>(0.0);
    ParameterButton toggle("Boost", node, ParameterButton::Style::toggle);
    show(toggle, {80, 28});
    // Takes a single pixel near the left edge at half height, away from the middle of the button,
    // and compares the looks by it.
    const auto tint = [](const QImage& image) { return image.pixelColor(8, image.height() / 2); };
    const QColor off = tint(grab(toggle, "off"));
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_EQ(node->value(), 1.0);
    const QColor on = tint(grab(toggle, "on"));
    EXPECT_GT(on.blue() - off.blue(), 40) << describe(off) << " -> " << describe(on);
    node->update(0.0);  // written elsewhere: the look follows
    // Compared exactly with the first picture: the look depends on the value alone and keeps no
    // trace of the click.
    EXPECT_EQ(tint(grab(toggle, "off-again")), off);

    int calls = 0;
    ParameterButton tap("Tap", [&] { ++calls; });
    show(tap, {80, 28});
    QTest::mouseClick(&tap, Qt::LeftButton);
    EXPECT_EQ(calls, 1);
    ParameterButton inert("Inert", node, ParameterButton::Style::momentary);
    // 0.7 would count as on, so a press treated as a toggle would write 0 and be noticed.
    node->update(0.7);
    inert.press();
    EXPECT_EQ(node->value(), 0.7) << "a momentary button never writes its node";
}

}  // namespace
}  // namespace fuzzmoor::test
