// A pedal's footswitch-style buttons in their four forms, clicked offscreen,
// and the caption that follows the pedal while it is shown.
#include "BrellinFuzzmoorUI/Faces/DynamicCaption.h"
#include "BrellinFuzzmoorUI/Faces/FootswitchButton.h"
#include "BrellinFuzzmoorUI/Faces/LEDIndicator.h"
#include "BrellinFuzzmoorUI/Faces/PedalButtonView.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinUI/ParameterButton.h"
#include "tests/support/ui/ImageChecks.h"
#include "tests/support/ui/UiTest.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <chrono>
#include <memory>
#include <string>

namespace fuzzmoor::test {
namespace {

using namespace fuzzmoor::ui;
using namespace std::chrono_literals;

class PedalButtonViewTest : public UiTest {
protected:
    // Press and release at the widget's own centre, so the helper works for the footswitch and the
    // push button alike.
    void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }
};

// The indicator node only lights the lamp here, and the press goes to the action. Both are watched
// separately: the node through its value, the action through a counter.
TEST_F(PedalButtonViewTest, AMomentaryButtonsLampFollowsItsIndicatorAndAClickRunsTheActionWritingNoNode) {
    const auto indicator = std::make_shared<brellin::UIParamNode>(0.5);
    int runs = 0;
    PedalButtonView view(PedalButton::momentary("Freeze", indicator, {}, [&runs] { ++runs; }));
    show(view, {80, view.sizeHint().height()});
    ASSERT_EQ(view.form(), PedalButtonForm::footswitch);
    EXPECT_TRUE(view.lamp()->isOn()) << "0.5 lights it";
    // Just under the threshold of 0.5, so the pair of values pins down where the lamp goes out.
    indicator->update(0.4999);
    // The lamp follows a node's change only once the main queue has run.
    main().pump();
    EXPECT_FALSE(view.lamp()->isOn());
    const QImage dark = grab(view, "dark");
    EXPECT_TRUE(pixelNear(dark, view.lamp()->geometry().center().x(), view.lamp()->geometry().center().y(),
                          QColor(38, 38, 38), 3));

    click(view.footswitch());
    click(view.footswitch());
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(indicator->value(), 0.4999) << "a momentary press writes no node";
    EXPECT_EQ(view.caption()->shownText(), "Freeze");
    // The two comparisons fix the order from top to bottom: lamp, footswitch, caption, with no
    // overlap.
    EXPECT_LT(view.lamp()->geometry().bottom(), view.footswitch()->geometry().top());
    EXPECT_LT(view.footswitch()->geometry().bottom(), view.caption()->geometry().top());
}

// One start lies on the lit side of the threshold and one below it, so both directions of the flip
// are seen, and the lamp is checked before and after each.
TEST_F(PedalButtonViewTest, AToggleFlipsItsNodeAndNeverRunsAnAction) {
    for (const double start : {0.5, 0.3}) {
        const auto node = std::make_shared<brellin::UIParamNode>(start);
        PedalButton button = PedalButton::toggle("Hold", node);
        int runs = 0;
        // An action is attached on purpose: the counter would show it if the toggle ran it beside
        // flipping the node.
        button.action = [&runs] { ++runs; };
        PedalButtonView view(button);
        show(view, view.sizeHint());
        EXPECT_EQ(view.lamp()->isOn(), start >= 0.5);
        click(view.footswitch());
        // 0.5 counts as on and goes to 0. 0.3 counts as off and goes to 1, not to 0.7: a flip
        // writes the ends and does not mirror the value.
        EXPECT_EQ(node->value(), start < 0.5 ? 1.0 : 0.0) << start;
        main().pump();
        EXPECT_EQ(view.lamp()->isOn(), start < 0.5);
        EXPECT_EQ(runs, 0);
    }
}

TEST_F(PedalButtonViewTest, AToggleWithoutNodeTakesNoSpaceAndAMomentaryOneWithoutLampIsAPushButton) {
    PedalButtonView nothing(PedalButton::toggle("Hold", nullptr));
    EXPECT_EQ(nothing.form(), PedalButtonForm::none);
    EXPECT_EQ(nothing.sizeHint(), QSize(0, 0));
    // Zero already without being shown, so a layout gives it no room.
    EXPECT_EQ(nothing.size(), QSize(0, 0));
    EXPECT_EQ(nothing.lamp(), nullptr);

    int providerCalls = 0;
    // The provider counts its calls: a push button has no caption, so there is nothing to ask it
    // for a text.
    PedalButtonView push(PedalButton::momentary("Clear", nullptr, [&providerCalls] {
        ++providerCalls;
        return std::string("never read");
    }));
    show(push, push.sizeHint());
    ASSERT_EQ(push.form(), PedalButtonForm::pushButton);
    ASSERT_NE(push.pushButton(), nullptr);
    EXPECT_EQ(push.lamp(), nullptr);
    EXPECT_EQ(push.caption(), nullptr);
    click(push.pushButton());  // no action: it does nothing, and says nothing
    // Three polling intervals of 33 ms pass, enough for a stray timer to call the provider.
    main().advance(100ms);
    EXPECT_EQ(providerCalls, 0);
    grab(push, "push-button");
}

// The provider returns `said` by reference to the test's own string, so the text can change
// between polls, and `reads` tells each poll apart.
TEST_F(PedalButtonViewTest, ACaptionShowsItsLabelUntilTheProviderSaysMoreAndIsReadOnlyWhileShown) {
    std::string said;
    int reads = 0;
    DynamicCaption caption(
        [&] {
            ++reads;
            return said;
        },
        "Freeze");
    show(caption, {80, caption.sizeHint().height()});
    EXPECT_EQ(reads, 1) << "read at once when shown";
    EXPECT_EQ(caption.shownText(), "Freeze") << "an empty text shows the label";
    const int paints = caption.paintCount();
    // Three ticks on top of the reading at showing make 4 reads.
    for (int poll = 0; poll < 3; ++poll) main().advance(33ms);
    processEvents();
    EXPECT_EQ(reads, 4) << "every 33 ms";
    EXPECT_EQ(caption.paintCount(), paints) << "unchanged text is not repainted";

    said = "Frozen";
    main().advance(33ms);
    EXPECT_EQ(caption.shownText(), "Frozen");
    processEvents();
    // The changed text costs one paint, counted only after the events have run because a repaint
    // is delivered through them.
    EXPECT_EQ(caption.paintCount(), paints + 1);
    grab(caption, "frozen");

    caption.hide();
    const int hiddenReads = reads;
    // About thirty intervals without a single read.
    main().advance(1s);
    EXPECT_EQ(reads, hiddenReads) << "a hidden caption is not polled";
    EXPECT_FALSE(caption.isPolling());

    // Emptied while hidden: had the caption kept its old text, it would still say Frozen when
    // shown again.
    said.clear();
    caption.show();
    EXPECT_EQ(reads, hiddenReads + 1) << "shown again, it reads at once";
    EXPECT_TRUE(caption.text().empty());
    EXPECT_EQ(caption.shownText(), "Freeze");
}

// Without a provider the label is the whole text, so only the width decides between cut with a
// tooltip and whole without one.
TEST_F(PedalButtonViewTest, ACaptionLongerThanItsColumnIsCutWithItsWholeTextAsTooltipAndOneThatFitsIsNot) {
    DynamicCaption caption({}, "Overdubbing Forever");
    // 40 pixels are too few for this label, which forces the ellipsis.
    show(caption, {40, caption.sizeHint().height()});
    EXPECT_TRUE(caption.shownText().endsWith(QChar(0x2026)));
    EXPECT_EQ(caption.toolTip(), "Overdubbing Forever");
    // Exactly as wide as its text: whole, although the text is a fraction of a pixel wide.
    caption.resize(caption.sizeHint());
    EXPECT_EQ(caption.shownText(), "Overdubbing Forever");
    EXPECT_TRUE(caption.toolTip().isEmpty());
    EXPECT_FALSE(caption.isPolling()) << "a fixed caption never polls";
}

}  // namespace
}  // namespace fuzzmoor::test
