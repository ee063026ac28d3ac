// The selector dial and the option switch on a pedal's own controls: what a
// drag or a click writes, when it commits and what it records, and how each
// follows its parameter.
#include "BrellinFuzzmoorUI/Faces/PedalSelectorKnobView.h"
#include "BrellinFuzzmoorUI/Faces/PedalSwitchView.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "tests/BrellinFuzzmoorUI/Faces/FaceTestPedals.h"
#include "tests/support/ui/ImageChecks.h"
#include "tests/support/ui/UiTest.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace fuzzmoor::ui;

// One call of `recordEdit`, kept with its arguments in the order they arrive. The defaulted
// equality lets a test compare a whole vector at once, so a missing, extra or reordered edit fails
// as surely as a wrong number.
struct Edit {
    PedalControlGroup group;
    std::string label;
    double before;
    double after;
    friend bool operator==(const Edit&, const Edit&) = default;
};

/// A context that keeps every edit it is told of.
struct Recorder {
    std::vector<Edit> edits;
    // Replaces only `recordEdit` and leaves the rest of `base` as it was given. The callback holds
    // a pointer to this recorder, so the recorder has to outlive the views built on the context
    // and must not be moved; the tests declare it before the view for that reason.
    ViewContext context(ViewContext base = {}) {
        base.recordEdit = [this](PedalControlGroup group, const std::string& label, double before, double after) {
            edits.push_back({group, label, before, after});
        };
        return base;
    }
};

/// Counts the parameter's changes: the views write only new values or, for
/// the switch, say so.
struct WriteCounter {
    // The subscription captures `this`, so a counter must stay where it was built. The exact
    // counts in the tests also rely on subscribing itself not calling back with the value already
    // there.
    explicit WriteCounter(const std::shared_ptr<brellin::UIParamNode>& node)
        : token(node->subscribe([this](const double&) { ++writes; })) {}
    // Declared before `token`, so it is initialised before the subscription starts and is still
    // alive when the subscription is destroyed.
    int writes = 0;
    platform::Subscription token;
};

/// Press on the dial's centre, move through `travel` (pixels, up negative), release at the last.
void dragDial(PedalSelectorKnobView& view, const std::vector<int>& travel) {
    const QPoint centre = view.dialRect().center();
    QTest::mousePress(&view, Qt::LeftButton, {}, centre);
    QPoint at = centre;
    for (const int dy : travel) {
        at = centre + QPoint(0, dy);
        QTest::mouseMove(&view, at);
    }
    QTest::mouseRelease(&view, Qt::LeftButton, {}, at);
}

class SteppedControlsTest : public UiTest {
protected:
    // GoogleTest builds a fresh fixture for each test, so each one starts from a new pedal at its
    // defaults, such as a level of 0.1 (stop 0) and a shape of 0.
    std::shared_ptr<SteppedTestPedal> pedal = std::make_shared<SteppedTestPedal>();
};

// `pixelsUp` counts upward as positive, the opposite of widget coordinates, and a negative value
// is a drag downward. `stop` is the index expected in `SteppedTestPedal::levels`.
struct DragCase {
    int pixelsUp;
    int stop;
};

class SelectorDrag : public SteppedControlsTest, public testing::WithParamInterface<DragCase> {};

TEST_P(SelectorDrag, TurnsOneStopPer22PixelsFromStopZero) {
    Recorder recorder;
    int commits = 0;
    PedalSelectorKnobView view(pedal->levelSelector(), [&commits] { ++commits; }, recorder.context());
    show(view, view.sizeHint());
    // The sign is turned here because `dragDial` takes up as negative. The case of -40 therefore
    // ends 40 pixels below the centre, where the dial has no lower stop to go to.
    dragDial(view, {-1, -GetParam().pixelsUp});
    const int stop = GetParam().stop;
    EXPECT_EQ(view.currentIndex(), stop);
    EXPECT_EQ(pedal->level.value(), SteppedTestPedal::levels[stop]);
    // A drag that ends on the stop it began on must leave no trace, so the cases that end at stop
    // 0 expect neither a commit nor an edit.
    EXPECT_EQ(commits, stop == 0 ? 0 : 1);
    if (stop == 0)
        EXPECT_TRUE(recorder.edits.empty());
    else
        EXPECT_EQ(recorder.edits,
                  (std::vector<Edit>{{PedalControlGroup::selector, "Level", 0.1, SteppedTestPedal::levels[stop]}}));
}

// Travel counts from the press and rounds to the nearest stop: 10/22 is 0.45 and stays at 0, 11/22
// is exactly one half and goes up to 1, 60/22 is 2.7 and gives 3. The last two cases run past the
// ends: 500/22 would be stop 23 and is held at 4, and -40/22 is held at 0.
INSTANTIATE_TEST_SUITE_P(Travel, SelectorDrag,
                         testing::Values(DragCase{10, 0}, DragCase{11, 1}, DragCase{60, 3}, DragCase{500, 4},
                                         DragCase{-40, 0}));

TEST_F(SteppedControlsTest, ASelectorDragBackToItsStartCommitsNothingAndEachStopIsWrittenOnce) {
    Recorder recorder;
    int commits = 0;
    PedalSelectorKnobView view(pedal->levelSelector(), [&commits] { ++commits; }, recorder.context());
    show(view, view.sizeHint());
    pedal->level.set(0.25);  // stop 1, written elsewhere: the dial follows
    const QImage atOne = grab(view, "stop1");
    // Subscribed after the level was set to 0.25, so that write is not among those counted below.
    WriteCounter counter(pedal->level.node());
    // 1 -> 3 -> 1, with moves inside each stop's band that write nothing.
    dragDial(view, {-1, -20, -44, -50, -30, -2, 5});
    // The offsets give 0, 1, 2, 2, 1, 0 and 0 stops above stop 1, so the dial passes through 1, 2,
    // 3, 3, 2, 1, 1. Only the four changes of stop reach the parameter; -50 and 5 stay in the band
    // already reached.
    EXPECT_EQ(counter.writes, 4) << "2, 3, 2, 1";
    EXPECT_EQ(pedal->level.value(), 0.25);
    // The parameter follows the drag live, but the commit and the edit depend on where it ends
    // compared with where it began. Four writes that come back to 0.25 are therefore no change at
    // all.
    EXPECT_EQ(commits, 0);
    EXPECT_TRUE(recorder.edits.empty());

    // A press and release without a pixel of movement is no drag.
    QTest::mouseClick(&view, Qt::LeftButton, {}, view.dialRect().center());
    EXPECT_EQ(counter.writes, 4);
    // The pointer of stop 1 of 5 sits at -67.5 degrees: up and to the left of the centre.
    const QPoint centre = view.dialRect().center();
    // At -67.5 degrees a point 16 pixels from the centre lies about 15 to the left and 6 up,
    // inside the first box. The second box, up and to the right, must hold no accent colour, so a
    // pointer drawn on the wrong side fails too.
    EXPECT_GT(countPixels(atOne, QRect(centre.x() - 20, centre.y() - 12, 12, 8), hueOf(brellin::ui::KitColors::accent())), 4);
    EXPECT_EQ(countPixels(atOne, QRect(centre.x() + 6, centre.y() - 20, 14, 14), hueOf(brellin::ui::KitColors::accent())), 0);
}

TEST_F(SteppedControlsTest, ARebuildingSelectorCommitsOnceAndNeverRecords) {
    Recorder recorder;
    int commits = 0;
    PedalSelectorKnobView view(pedal->voicingSelector(), [&commits] { ++commits; }, recorder.context());
    show(view, view.sizeHint());
    // The drag passes stop 1 (30/22 rounds to 1) on its way to stop 2 (50/22 rounds to 2), yet the
    // commit is counted once for the whole gesture and not once per stop.
    dragDial(view, {-1, -30, -50});
    EXPECT_EQ(pedal->voicing.value(), 2.0);
    EXPECT_EQ(commits, 1);
    EXPECT_TRUE(recorder.edits.empty());
}

TEST_F(SteppedControlsTest, ASelectorOutsideAPedalViewWritesItsParameterAndRecordsNothing) {
    // A window's context carries the history, but only a pedal view makes edits go there.
    FaceRig rig;
    const auto onBoard = std::static_pointer_cast<SteppedTestPedal>(rig.addPedal(SteppedTestPedal::typeName));
    ViewContext context;
    // Sets the history but no `recordEdit`. The next test shows the step missing here:
    // `recordingEditsOf` ties a context to one pedal.
    context.undo = rig.undo;
    // The commit callback is empty, so the drag also shows that a changed value can be released
    // with nobody listening for it.
    PedalSelectorKnobView view(onBoard->levelSelector(), {}, context);
    show(view, view.sizeHint());
    dragDial(view, {-1, -25});
    EXPECT_EQ(onBoard->level.value(), 0.25);
    EXPECT_TRUE(rig.undo->undoStack().empty());
    EXPECT_TRUE(ViewContext{}.pedalRebuildAction(onBoard)) << "with nobody to rebuild, nothing failed";
}

TEST_F(SteppedControlsTest, TwoPedalsSideBySideRecordTheirEditsUnderTheirOwnIdentities) {
    FaceRig rig;
    const auto first = std::static_pointer_cast<SteppedTestPedal>(rig.addPedal(SteppedTestPedal::typeName));
    const auto second = std::static_pointer_cast<SteppedTestPedal>(rig.addPedal(SteppedTestPedal::typeName));
    ViewContext window;
    window.undo = rig.undo;
    // Both pedals are of one type and both switches are called "Shape", so nothing but the pedal's
    // id can tell their edits apart. Each view gets its own context made from the shared window
    // context, and both write to the same history.
    PedalSwitchView left(first->shapeSwitch(), {}, window.recordingEditsOf(*first));
    PedalSwitchView right(second->shapeSwitch(), {}, window.recordingEditsOf(*second));
    show(left, left.sizeHint());
    show(right, right.sizeHint());
    QTest::mouseClick(&left, Qt::LeftButton, {}, left.segmentRect(1).center());
    QTest::mouseClick(&right, Qt::LeftButton, {}, right.segmentRect(3).center());
    const auto& stack = rig.undo->undoStack();
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_EQ(std::get<ParameterEdit>(stack[0]), (ParameterEdit{.label = "Shape",
                                                                .pedalID = first->id(),
                                                                .group = PedalControlGroup::switch_,
                                                                .controlLabel = "Shape",
                                                                .oldValue = 0.0,
                                                                .newValue = 1.0}));
    EXPECT_EQ(std::get<ParameterEdit>(stack[1]).pedalID, second->id());
    EXPECT_EQ(std::get<ParameterEdit>(stack[1]).newValue, 3.0);
    // Undo takes back the newest edit, the right-hand one. The left pedal keeps its 1.0, which
    // shows that the edit is applied by pedal id and not by the label the two share.
    rig.undo->undo();
    EXPECT_EQ(second->shape.value(), 0.0);
    EXPECT_EQ(first->shape.value(), 1.0);
}

TEST_F(SteppedControlsTest, AValueBetweenStopsShowsTheNearerAndTheEarlierOfTwoEquallyNear) {
    PedalSelectorKnobView view(pedal->levelSelector());
    show(view, view.sizeHint());
    // 0.375, 0.25 and 0.5 are all exact in binary, so both distances are exactly 0.125 and this is
    // a true tie, which goes to the lower index. At 0.4 the distances are 0.15 and 0.1, and stop 2
    // wins.
    pedal->level.set(0.375);  // halfway between 25% and 50%
    EXPECT_EQ(view.currentIndex(), 1);
    pedal->level.set(0.4);
    EXPECT_EQ(view.currentIndex(), 2);
    // NaN is near to no stop, since every comparison of distances with it is false. The dial must
    // still show a valid index, and that is 0.
    pedal->level.set(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(view.currentIndex(), 0);
    pedal->level.set(0.375);
    const QImage picture = grab(view, "between-stops");
    // The title under the label is the current stop's, "25%".
    EXPECT_GT(countPixels(picture, QRect(0, 70, picture.width(), picture.height() - 70), near(Qt::white, 40)), 10);
}

TEST_F(SteppedControlsTest, ASwitchClickWritesTheOptionAndRecordsOnlyAChange) {
    Recorder recorder;
    int commits = 0;
    PedalSwitchView view(pedal->shapeSwitch(), [&commits] { ++commits; }, recorder.context());
    show(view, view.sizeHint());
    // Taken while option 0 is current, to be compared at the end with a picture in which option 2
    // is.
    const QImage first = grab(view, "sine");
    WriteCounter counter(pedal->shape.node());

    QTest::mouseClick(&view, Qt::LeftButton, {}, view.segmentRect(2).center());
    EXPECT_EQ(pedal->shape.value(), 2.0);
    EXPECT_EQ(view.currentIndex(), 2);
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(recorder.edits, (std::vector<Edit>{{PedalControlGroup::switch_, "Shape", 0.0, 2.0}}));

    // The current option again: nothing committed or recorded.
    QTest::mouseClick(&view, Qt::LeftButton, {}, view.segmentRect(2).center());
    EXPECT_EQ(pedal->shape.value(), 2.0);
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(recorder.edits.size(), 1u);
    EXPECT_EQ(counter.writes, 1);

    // From a value that is no number, any option is a change.
    pedal->shape.set(std::numeric_limits<double>::quiet_NaN());
    QTest::mouseClick(&view, Qt::LeftButton, {}, view.segmentRect(0).center());
    EXPECT_EQ(pedal->shape.value(), 0.0);
    EXPECT_EQ(commits, 2);
    ASSERT_EQ(recorder.edits.size(), 2u);
    // NaN is not equal to itself, so this edit could never match an expected `Edit` through `==`;
    // its old value has to be tested on its own.
    EXPECT_TRUE(std::isnan(recorder.edits[1].before));
    // Puts option 2 back, so that the carried press below, from segment 0 to segment 1, would show
    // up whichever of the two it chose.
    QTest::mouseClick(&view, Qt::LeftButton, {}, view.segmentRect(2).center());

    // A press carried to another segment is no click.
    QTest::mousePress(&view, Qt::LeftButton, {}, view.segmentRect(0).center());
    QTest::mouseRelease(&view, Qt::LeftButton, {}, view.segmentRect(1).center());
    EXPECT_EQ(pedal->shape.value(), 2.0);

    // The current segment is light with dark text; the others dark with white text.
    const QImage after = grab(view, "saw");
    const QRect current = view.segmentRect(2);
    EXPECT_TRUE(pixelNear(after, current.left() + 3, current.center().y(), QColor(228, 228, 228), 14))
        << describe(after.pixelColor(current.left() + 3, current.center().y()));
    const QRect other = view.segmentRect(0);
    EXPECT_LT(after.pixelColor(other.left() + 3, other.center().y()).value(), 90);
    // Segment 2 was not current in the first picture and segment 0 is not in the second, so the
    // two probes must give exactly the same colour.
    EXPECT_EQ(first.pixelColor(current.left() + 3, current.center().y()),
              after.pixelColor(other.left() + 3, other.center().y()))
        << "a segment's shade follows only whether it is current";
}

TEST_F(SteppedControlsTest, ATempoDependentSwitchWithTheTempoOffIsDimmedAndTakesNoClicks) {
    Recorder recorder;
    ViewContext context = recorder.context();
    context.tempoEnabled = false;
    PedalSwitchView view(pedal->syncSwitch(), {}, context);
    show(view, view.sizeHint());
    EXPECT_TRUE(view.isDimmed());
    EXPECT_FALSE(view.isEnabled());
    EXPECT_EQ(view.labelText(), "Sync (tempo off)");
    const QImage dimmed = grab(view, "tempo-off");
    QTest::mouseClick(&view, Qt::LeftButton, {}, view.segmentRect(1).center());
    EXPECT_EQ(pedal->sync.value(), 0.0);

    view.setTempoEnabled(true);
    EXPECT_EQ(view.labelText(), "Sync");
    // The label has just lost its suffix, so the size is taken afresh from the hint. The probe
    // point below comes from this layout and is read in both pictures, so segment 0 has to cover
    // it in both.
    view.resize(view.sizeHint());
    const QImage lit = grab(view, "tempo-on");
    // The current segment at opacity 0.4 over the window: 0.4 x 224 + 0.6 x 31.
    const QRect current = view.segmentRect(0);
    const QPoint probe(current.left() + 3, current.center().y());
    EXPECT_TRUE(pixelNear(dimmed, probe.x(), probe.y(), QColor(108, 108, 109), 12)) << describe(dimmed.pixelColor(probe));
    EXPECT_TRUE(pixelNear(lit, probe.x(), probe.y(), QColor(228, 228, 228), 14)) << describe(lit.pixelColor(probe));
    QTest::mouseClick(&view, Qt::LeftButton, {}, view.segmentRect(1).center());
    EXPECT_EQ(pedal->sync.value(), 1.0);
    // One edit for two clicks: the one made while the switch was disabled left nothing in the
    // record either.
    EXPECT_EQ(recorder.edits, (std::vector<Edit>{{PedalControlGroup::switch_, "Sync", 0.0, 1.0}}));

    // A switch that does not depend on the tempo ignores the tempo switch.
    PedalSwitchView shape(pedal->shapeSwitch(), {}, context);
    EXPECT_FALSE(shape.isDimmed());
    EXPECT_EQ(shape.labelText(), "Shape");
}

}  // namespace
}  // namespace fuzzmoor::test
