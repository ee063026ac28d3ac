// The pedal face on test pedals of every shape, offscreen: its width and
// rows, the tempo knobs that come and go with the tempo switch, the bypass
// footswitch and lamp, the advanced panel, the information sheet, and where
// each finished edit goes.
#include "BrellinFuzzmoorUI/Faces/FaceLayout.h"
#include "BrellinFuzzmoorUI/Faces/FootswitchButton.h"
#include "BrellinFuzzmoorUI/Faces/LEDIndicator.h"
#include "BrellinFuzzmoorUI/Faces/PedalInfoView.h"
#include "BrellinFuzzmoorUI/Faces/PedalSelectorKnobView.h"
#include "BrellinFuzzmoorUI/Faces/PedalSwitchView.h"
#include "BrellinFuzzmoorUI/Faces/PedalView.h"
#include "BrellinFuzzmoorUI/Faces/TempoSyncKnobView.h"
#include "BrellinFuzzmoorUI/Faces/VerticalParameterSlider.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinUI/ParameterKnob.h"
#include "tests/BrellinFuzzmoorUI/Faces/FaceGestures.h"
#include "tests/BrellinFuzzmoorUI/Faces/FaceTestPedals.h"
#include "tests/support/ui/ImageChecks.h"
#include "tests/support/ui/UiTest.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QtTest/QTest>

#include <memory>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace fuzzmoor::ui;
using Shape = ShapedTestPedal::Shape;

/// A context whose edits go into `undo`.
ViewContext recordingInto(std::shared_ptr<UndoCoordinator> undo) {
    // Everything but the history keeps its default. The pointer arrives by value, so moving it
    // here leaves the caller's own share intact.
    ViewContext context;
    context.undo = std::move(undo);
    return context;
}

// Each test gets a new fixture from GoogleTest, so no undo entries carry over from one test to the
// next.
class PedalViewTest : public UiTest {
protected:
    std::shared_ptr<ShapedTestPedal> make(Shape shape) { return std::make_shared<ShapedTestPedal>(std::move(shape)); }
    /// A face shown at its own size.
    void showFace(PedalView& face) { show(face, face.size()); }
    // The weak pointer is empty, so this coordinator has no Fuzzmoor behind it. The tests only
    // look at the stack it collects.
    std::shared_ptr<UndoCoordinator> history = std::make_shared<UndoCoordinator>(std::weak_ptr<Fuzzmoor>());
};

TEST_F(PedalViewTest, TheWidthAndRowsFollowThePedalsShape) {
    // The widths are written out as numbers so that a change in the layout rules shows up here,
    // even if the face and faceWidth() change together.
    const struct {
        const char* what;
        Shape shape;
        int width;
    } cases[] = {
        {"five knobs on one unit", {.knobs = 5}, 252},
        {"five switches", {.switches = 5}, 408},
        {"ten sliders on one unit", {.sliders = 10}, 344},
        {"two selectors without Mix", {.mix = false, .selectors = 2}, 252},
        {"an amplifier's shape", {.units = 2, .mix = false, .knobs = 5, .selectors = 1, .advanced = 3}, 330},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PedalView face(make(c.shape));
        showFace(face);
        grab(face, c.what);
        EXPECT_EQ(face.width(), c.width);
        // Ties the built face to the width computed from the pedal's facts alone, without a
        // widget.
        EXPECT_EQ(face.width(), faceWidth(faceFactsOf(*face.pedal())));
        // Controls may sit inside nested widgets, so each bottom right corner is mapped into the
        // face's coordinates before it is tested against the face's rectangle.
        for (const auto& row : face.controlRows())
            for (const QWidget* control : row)
                EXPECT_TRUE(face.rect().contains(control->mapTo(&face, control->rect().bottomRight())))
                    << control->metaObject()->className();
    }

    PedalView five(make({.knobs = 5}));
    showFace(five);
    ASSERT_EQ(five.knobViews().size(), 5u);
    // QRect::right() is the last pixel inside the rectangle, hence the extra 1: a knob covering 0
    // to 59 followed by one at 70 gives 70 - 59 - 1 = 10 free pixels.
    const auto gap = [&](int left, int right) {
        return five.knobViews()[right]->geometry().left() - five.knobViews()[left]->geometry().right() - 1;
    };
    EXPECT_EQ(gap(0, 1), 10) << "a full row of three";
    EXPECT_EQ(gap(3, 4), 24) << "a short row of two";
    // Knob 2 ends the first row and knob 3 begins the second, so five knobs lie as three and two.
    EXPECT_LT(five.knobViews()[2]->geometry().bottom(), five.knobViews()[3]->geometry().top());

    // This face is never shown: its rows are already there once it is constructed.
    PedalView two(make({.mix = false, .selectors = 2}));
    EXPECT_EQ(two.selectorRow().size(), 2u);
    EXPECT_EQ(two.inlineSelector(), nullptr);
    EXPECT_EQ(two.mixKnob(), nullptr);
    EXPECT_EQ(two.controlRows().back().back(), two.footswitch()) << "nothing right of the footswitch";

    // With a single selector and no Mix, the selector moves beside the footswitch and the selector
    // row stays empty.
    PedalView amp(make({.units = 2, .mix = false, .knobs = 5, .selectors = 1}));
    showFace(amp);
    ASSERT_NE(amp.inlineSelector(), nullptr);
    EXPECT_TRUE(amp.selectorRow().empty());
    EXPECT_GT(amp.inlineSelector()->geometry().center().x(), amp.footswitch()->geometry().center().x());
}

TEST_F(PedalViewTest, ASyncableKnobIsATempoKnobOnlyWhileTheTempoIsOnAndOnlyThatChangeBuildsAgain) {
    const auto pedal = make({.knobs = 2, .syncedKnob = true});
    ViewContext context;
    context.tempoEnabled = false;
    PedalView face(pedal, context);
    showFace(face);
    EXPECT_NE(qobject_cast<brellin::ui::ParameterKnob*>(face.knobViews().at(0)), nullptr);
    // The build in the constructor counts as the first.
    EXPECT_EQ(face.builds(), 1);

    ViewContext other = context;
    // Only the action differs from the first context, and what it returns plays no part here.
    other.pedalRebuildAction = [](const std::shared_ptr<Pedal>&) { return false; };
    face.setContext(other);
    EXPECT_EQ(face.builds(), 1) << "a new rebuild action shows nothing new";

    // The tempo switch changes which kind of knob is needed, so this context does cause a second
    // build.
    other.tempoEnabled = true;
    face.setContext(other);
    processEvents();
    EXPECT_EQ(face.builds(), 2);
    // The knobs are fetched again after the change, because a build may replace the views handed
    // out earlier.
    EXPECT_NE(qobject_cast<TempoSyncKnobView*>(face.knobViews().at(0)), nullptr);
    EXPECT_NE(qobject_cast<brellin::ui::ParameterKnob*>(face.knobViews().at(1)), nullptr) << "not syncable";
    grab(face, "tempo-on");
    EXPECT_TRUE(face.infoButton()->isVisible()) << "a face built again keeps its info button";
    // childAt() returns the topmost visible child at a point, so this fails if a control made by
    // the second build covers the button.
    EXPECT_EQ(face.childAt(face.infoButton()->geometry().center()), face.infoButton()) << "and it stays on top";
}

TEST_F(PedalViewTest, ABypassOfExactlyOneHalfShowsTheLampDarkAndTheFootswitchSetsItToZero) {
    const auto pedal = make({.knobs = 1});
    // The exact middle is the edge case: 0.5 already counts as bypassed, so the lamp is dark and
    // the first click goes to 0.0, not to 1.0.
    pedal->bypassNode()->update(0.5);
    PedalView face(pedal, recordingInto(history));
    showFace(face);
    EXPECT_FALSE(face.lamp()->isOn());
    QTest::mouseClick(face.footswitch(), Qt::LeftButton, {}, QPoint(22, 22));
    EXPECT_EQ(pedal->bypassNode()->value(), 0.0);
    // The node holds its new value right after the click, but the lamp is checked only once the
    // main queue has been pumped.
    main().pump();
    EXPECT_TRUE(face.lamp()->isOn());
    QTest::mouseClick(face.footswitch(), Qt::LeftButton, {}, QPoint(22, 22));
    EXPECT_EQ(pedal->bypassNode()->value(), 1.0);
    EXPECT_TRUE(history->undoStack().empty()) << "the bypass records nothing";
}

TEST_F(PedalViewTest, TheAdvancedButtonOpensItsKnobsInRowsOfTwoRecordedAsAdvanced) {
    PedalView plain(make({.knobs = 2}));
    EXPECT_EQ(plain.advancedButton(), nullptr);

    const auto pedal = make({.knobs = 2, .advanced = 3});
    PedalView face(pedal, recordingInto(history));
    showFace(face);
    ASSERT_NE(face.advancedButton(), nullptr);
    EXPECT_EQ(face.advancedButton()->toolTip(), "Advanced controls");
    // The right edge is an inclusive pixel, so the face's last column is width - 1 and the inset
    // is counted from there.
    EXPECT_EQ(face.advancedButton()->geometry().right(), face.width() - 1 - PedalView::cornerButtonInset);
    QTest::mouseClick(face.advancedButton(), Qt::LeftButton, {}, QPoint(6, 6));
    // Stops here if the panel did not open, since the knobs read next belong to it.
    ASSERT_TRUE(face.isAdvancedShown());
    const std::vector<brellin::ui::ParameterKnob*> knobs = face.advancedKnobViews();
    ASSERT_EQ(knobs.size(), 3u);
    EXPECT_EQ(knobs[0]->geometry().top(), knobs[1]->geometry().top());
    EXPECT_GT(knobs[2]->geometry().top(), knobs[0]->geometry().bottom()) << "the third in a row of its own";
    grab(*face.advancedPanel(), "panel");

    // A drag of 40 raises the value from 0.5 to 0.7, or 0.005 per unit.
    dragKnob(*knobs[2], 40);
    // The whole drag makes one entry, however many values it passes through.
    ASSERT_EQ(history->undoStack().size(), 1u);
    EXPECT_EQ(std::get<ParameterEdit>(history->undoStack().back()),
              (ParameterEdit{.label = "A3",
                             .pedalID = pedal->id(),
                             .group = PedalControlGroup::advancedKnob,
                             .controlLabel = "A3",
                             .oldValue = 0.5,
                             .newValue = 0.7}));
}

TEST_F(PedalViewTest, TwoFacesRecordUnderTheirOwnPedalsAndWithoutAHistoryTheControlsStillWork) {
    // Both pedals have the same shape and labels, so only the pedal ID can tell their entries
    // apart.
    const auto left = make({.knobs = 1, .switches = 1, .sliders = 1});
    const auto right = make({.knobs = 1, .switches = 1, .sliders = 1});
    PedalView leftFace(left, recordingInto(history));
    PedalView rightFace(right, recordingInto(history));
    showFace(leftFace);
    showFace(rightFace);
    // The edits alternate between the faces, right, left, right, left, and the shared stack must
    // keep that order.
    dragKnob(*rightFace.knob(0), 20);
    dragKnob(*leftFace.levelKnob(), -20);
    QTest::mouseClick(rightFace.switchRow().at(0), Qt::LeftButton, {},
                      rightFace.switchRow().at(0)->segmentRect(1).center());
    VerticalParameterSlider& fader = *leftFace.sliderRow().at(0);
    // A single click at the top of the fader's area is a complete edit and adds its own entry.
    QTest::mouseClick(&fader, Qt::LeftButton, {}, QPoint(fader.areaRect().center().x(), fader.areaRect().top()));
    const std::vector<UndoEntry>& stack = history->undoStack();
    ASSERT_EQ(stack.size(), 4u);
    // Picks an entry by age, 0 being the oldest, and expects it to be a ParameterEdit.
    const auto edit = [&](std::size_t i) { return std::get<ParameterEdit>(stack[i]); };
    EXPECT_EQ(edit(0).pedalID, right->id());
    EXPECT_EQ(edit(0).controlLabel, "K1");
    EXPECT_EQ(edit(1).pedalID, left->id());
    EXPECT_EQ(edit(1).controlLabel, "Level");
    EXPECT_EQ(edit(1).group, PedalControlGroup::knob);
    EXPECT_EQ((std::pair(edit(2).pedalID, edit(2).group)), (std::pair(right->id(), PedalControlGroup::switch_)));
    EXPECT_EQ((std::pair(edit(3).pedalID, edit(3).group)), (std::pair(left->id(), PedalControlGroup::slider)));

    const auto alone = make({.knobs = 1});
    // Built without a context, so there is no history to record into. The drag of 20 must still
    // take the node from 0.5 to 0.6.
    PedalView unrecorded(alone);
    showFace(unrecorded);
    dragKnob(*unrecorded.knob(0), 20);
    EXPECT_DOUBLE_EQ(alone->effectKnobs().at(0).node->value(), 0.6);
}

TEST_F(PedalViewTest, ARebuildingSelectorAsksForARebuildPerChangeAndAPlainOneIsRecorded) {
    const auto pedal = std::make_shared<SteppedTestPedal>();
    int rebuilds = 0;
    ViewContext context = recordingInto(history);
    // The lambda captures by reference, so the pedal and the counter are declared before the face
    // and outlive it.
    context.pedalRebuildAction = [&](const std::shared_ptr<Pedal>& asked) {
        EXPECT_EQ(asked, pedal);
        ++rebuilds;
        return true;
    };
    PedalView face(pedal, context);
    showFace(face);
    ASSERT_EQ(face.selectorRow().size(), 2u);
    // The second selector is the rebuilding one: its change goes to the action once and leaves the
    // undo stack empty.
    dragSelector(*face.selectorRow()[1]);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_TRUE(history->undoStack().empty());
    EXPECT_EQ(pedal->voicing.value(), 1.0) << "the value is written all the same";
    // The first selector is plain, so the reverse holds: one undo entry, and the rebuild count
    // stays at 1.
    dragSelector(*face.selectorRow()[0]);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(history->undoStack().size(), 1u);

    // Outside any face a selector writes its node and records nothing.
    PedalSelectorKnobView loose(pedal->levelSelector());
    show(loose, loose.sizeHint());
    dragSelector(loose);
    EXPECT_EQ(pedal->level.value(), SteppedTestPedal::levels[2]);
    // Still the one entry from the face's plain selector; the loose one added none.
    EXPECT_EQ(history->undoStack().size(), 1u);
}

TEST_F(PedalViewTest, TheInfoButtonOpensTheSheetAndDoneClosesIt) {
    const auto pedal = make({.knobs = 2, .summary = "What the test pedal does."});
    QWidget window;
    // The window owns the face. Creating it before the window is shown matters, because Qt shows
    // existing children along with their parent but not ones added later.
    auto* face = new PedalView(pedal, {}, &window);
    show(window, {400, 600});
    EXPECT_EQ(face->infoButton()->toolTip(), "About this pedal");
    EXPECT_EQ(face->infoButton()->pos(), QPoint(5, 20));
    QTest::mouseClick(face->infoButton(), Qt::LeftButton, {}, QPoint(6, 6));
    // Guards the sheet pointer taken on the next line.
    ASSERT_TRUE(face->isInfoShown());
    PedalInfoView* sheet = face->infoSheet();
    EXPECT_EQ(sheet->windowTitle(), "Test Shaped");
    QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
    processEvents();
    // Asks the face rather than the sheet, so the check does not depend on the sheet still
    // existing after Done.
    EXPECT_FALSE(face->isInfoShown());
}

}  // namespace
}  // namespace fuzzmoor::test
