// The tempo-sync knob on a delay time: "Free" and the chosen note on its
// button, the list of divisions with what the tempo cannot reach disabled,
// the warning when a note is held at the range's end, the dimmed knob while
// synced, and a knob drag as one step in the undo history.
#include "BrellinFuzzmoorUI/Faces/FacePaint.h"
#include "BrellinFuzzmoorUI/Faces/TempoSyncKnobView.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/ParameterKnob.h"
#include "tests/BrellinFuzzmoorUI/Faces/FaceTestPedals.h"
#include "tests/support/ui/ImageChecks.h"
#include "tests/support/ui/UiTest.h"

#include <gtest/gtest.h>

#include <QGraphicsEffect>
#include <QtTest/QTest>

#include <memory>
#include <optional>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace fuzzmoor::ui;

// Collects rows until `pickerRow` returns null past the last one, so the length of the result is
// the number of rows. The tests open the picker first and compare the whole vector, which checks
// the count together with the states.
std::vector<bool> enabledRows(const TempoSyncKnobView& view) {
    std::vector<bool> enabled;
    for (int i = 0; QWidget* row = view.pickerRow(i); ++i) enabled.push_back(row->isEnabled());
    return enabled;
}

// The offsets in `travel` are measured from the centre of the knob's face and do not add up. `at`
// is assigned inside the call so that the release lands on the last point moved to.
void dragKnob(brellin::ui::ParameterKnob& knob, const std::vector<int>& travel) {
    const QPoint centre = knob.faceRect().center();
    QTest::mousePress(&knob, Qt::LeftButton, {}, centre);
    QPoint at = centre;
    for (const int dy : travel) QTest::mouseMove(&knob, at = centre + QPoint(0, dy));
    QTest::mouseRelease(&knob, Qt::LeftButton, {}, at);
}

class TempoSyncKnobViewTest : public UiTest {
protected:
    /// The echo's sync knob as a pedal view would make it.
    std::unique_ptr<TempoSyncKnobView> knobOf(const std::shared_ptr<Pedal>& pedal, ViewContext context = {}) {
        return std::make_unique<TempoSyncKnobView>(pedal, pedal->effectKnobs().at(0),
                                                   pedal->tempoSyncableParams().at(0), std::move(context));
    }
};

TEST_F(TempoSyncKnobViewTest, AParameterWithoutASettingIsFreeWithItsKnobEnabled) {
    const auto pedal = std::make_shared<EchoTestPedal>();
    const auto view = knobOf(pedal);
    show(*view, view->sizeHint());
    EXPECT_FALSE(view->isSynced());
    EXPECT_EQ(view->divisionButton()->accessibleName(), "Free");
    EXPECT_EQ(view->divisionLabelColor(), faceWhite(0.65));
    EXPECT_EQ(view->divisionButton()->toolTip(), "Sync Time to the tempo, or set it freely");
    EXPECT_TRUE(view->knob()->isEnabled());
    // The effect stays installed on the knob and is switched on and off. It is dereferenced
    // without a check, so a view that removed it at full opacity would crash this test.
    EXPECT_FALSE(view->knob()->graphicsEffect()->isEnabled()) << "full opacity";

    const QImage picture = grab(*view, "free");
    // "Free" in white at 0.65 over the window: its strokes reach about 177, never white.
    const QRect button = view->divisionButton()->geometry();
    // `value()` is the largest of the three channels. White at 0.65 over a window of about 31
    // gives 0.65 x 255 + 0.35 x 31, or 177, so some pixels must reach 150 and none may reach 200.
    const auto bright = [](int level) { return [level](const QColor& c) { return c.value() >= level; }; };
    EXPECT_GT(countPixels(picture, button, bright(150)), 5);
    EXPECT_EQ(countPixels(picture, button, bright(200)), 0);

    QTest::mouseClick(view->divisionButton(), Qt::LeftButton, {}, QPoint(4, 10));
    ASSERT_TRUE(view->isPickerOpen());
    // The parentheses matter: they make twelve entries of true, one for Free and eleven for the
    // notes, where braces would list two elements.
    EXPECT_EQ(enabledRows(*view), std::vector<bool>(12, true)) << "no clock: nothing disabled";
    EXPECT_EQ(view->rows().at(0).current, true) << "Free carries the checkmark";
    // The list is a window of its own, reached through the window of any of its rows.
    QWidget& list = *view->pickerRow(0)->window();
    EXPECT_LE(list.height(), TempoSyncKnobView::pickerMaxHeight) << "twelve rows scroll";
    EXPECT_GE(list.width(), 84);
    // The top middle of the button in screen coordinates, because the geometry of a separate
    // window is given in those. The centres may differ by 1, as halving an odd and an even width
    // rounds differently.
    const QPoint under = view->divisionButton()->mapToGlobal(QPoint(view->divisionButton()->width() / 2, 0));
    EXPECT_GE(list.geometry().top(), under.y() + view->divisionButton()->height()) << "below the button";
    EXPECT_NEAR(list.geometry().center().x(), under.x(), 1) << "centred under it";
    grab(list, "list");
    QTest::keyClick(&list, Qt::Key_Escape);
    EXPECT_FALSE(view->isPickerOpen()) << "Escape closes the list and chooses nothing";
    EXPECT_FALSE(view->isSynced());
}

TEST_F(TempoSyncKnobViewTest, ChoosingFromTheListSetsTheSyncClosesItAndDimsTheKnob) {
    const auto pedal = std::make_shared<EchoTestPedal>();  // no clock: the setting is stored, nothing applied
    const auto view = knobOf(pedal);
    show(*view, view->sizeHint());
    view->openDivisionPicker();
    QWidget* eighth = view->pickerRow(8);
    ASSERT_NE(eighth, nullptr);
    EXPECT_EQ(eighth->accessibleName(), "1/8");
    QTest::mouseClick(eighth, Qt::LeftButton, {}, eighth->rect().center());
    EXPECT_FALSE(view->isPickerOpen());
    // The setting is stored under the parameter's key, "time", while the view shows the label
    // "Time". `at` throws if the choice was stored under any other key.
    EXPECT_EQ(pedal->tempoSync().at("time"), TempoSync::division(NoteDivision::eighth));
    EXPECT_EQ(view->selection(), NoteDivision::eighth);
    EXPECT_EQ(view->divisionButton()->accessibleName(), "1/8");
    EXPECT_FALSE(view->knob()->isEnabled());
    EXPECT_TRUE(view->knob()->graphicsEffect()->isEnabled());
    EXPECT_FALSE(view->isClamped()) << "no tempo, no warning";
    EXPECT_EQ(pedal->time.value(), 0.25) << "without a clock nothing is applied";
    const QImage synced = grab(*view, "eighth");
    // The glyph in full white on the button.
    EXPECT_GT(countPixels(synced, view->divisionButton()->geometry(), [](const QColor& c) { return c.value() > 230; }), 5);

    // A change made elsewhere reaches the view through the pedal's revision.
    pedal->setSync(TempoSync::free(), "time");
    // The change is made on the pedal and not through the view, so the main queue has to run
    // before the view can be expected to have followed.
    main().pump();
    EXPECT_FALSE(view->isSynced());
    EXPECT_TRUE(view->knob()->isEnabled());
}

TEST_F(TempoSyncKnobViewTest, ANoteBeyondTheRangeAtTheTempoIsDisabledOrWarnedOf) {
    FaceRig rig;
    const auto pedal = rig.addPedal(EchoTestPedal::typeName);
    rig.fuzzmoor->setBpm(60.0);
    const auto view = knobOf(pedal);
    show(*view, view->sizeHint());
    view->openDivisionPicker();
    // A beat lasts 1 s at 60 bpm. The half note is then exactly 2 s long and stays enabled, so the
    // end of the range counts as within reach.
    EXPECT_EQ(enabledRows(*view), (std::vector<bool>{true, false, false, true, true, true, true, true, true, true, true,
                                                     true}))
        << "at 60 bpm the whole note (4 s) and the dotted half (3 s) lie beyond 2 s";
    grab(*view->pickerRow(0)->window(), "list-at-60");

    // A setting that cannot be reached, restored from a saved rig, say.
    pedal->setSync(TempoSync::division(NoteDivision::dottedHalf), "time");
    rig.main().pump();
    EXPECT_EQ(pedal->effectKnobs().at(0).node->value(), 2.0) << "held at the nearer end";
    EXPECT_TRUE(view->isClamped());
    EXPECT_EQ(view->divisionLabelColor(), brellin::ui::KitColors::orange());
    EXPECT_EQ(view->divisionButton()->toolTip(),
              "This note can't be represented at the current tempo \u2014 Time is clamped to its limit.");
    // The row stays marked as the current one although it cannot be chosen at this tempo.
    EXPECT_TRUE(view->rows().at(2).current);
    const QImage warned = grab(*view, "clamped");
    EXPECT_GT(countPixels(warned, view->divisionButton()->geometry(), hueOf(brellin::ui::KitColors::orange(), 0.04)),
              20);

    // A faster tempo brings the note in reach: the re-applied value tells the view.
    rig.fuzzmoor->setBpm(120.0);
    rig.main().pump();
    // A dotted half is three beats. At 120 bpm a beat lasts 0.5 s, so the note takes 1.5 s, fits
    // within 2 s and is applied in full.
    EXPECT_EQ(pedal->effectKnobs().at(0).node->value(), 1.5);
    EXPECT_FALSE(view->isClamped());
}

TEST_F(TempoSyncKnobViewTest, AKnobDragIsOneStepInTheHistoryAndADragBackIsNone) {
    FaceRig rig;
    const auto pedal = rig.addPedal(EchoTestPedal::typeName);
    ViewContext context;
    // The history alone is enough here: the view was given the pedal itself, so it can name the
    // pedal in the edits it records.
    context.undo = rig.undo;
    const auto view = knobOf(pedal, context);
    show(*view, view->sizeHint());
    brellin::ui::ParameterKnob& knob = *view->knob();

    // Goes up to 40 pixels and returns to the offset of its first move, 1 pixel up. That counts as
    // back at the start, so the turn in between leaves no step.
    dragKnob(knob, {-1, -40, -1});
    EXPECT_TRUE(rig.undo->undoStack().empty()) << "ended where it started";

    dragKnob(knob, {-1, -41});
    // Read back because how far 41 pixels turn the knob is the knob's own affair. The test needs
    // only that the value rose and that the edit holds exactly this number.
    const double turned = pedal->effectKnobs().at(0).node->value();
    EXPECT_GT(turned, 0.25);
    ASSERT_EQ(rig.undo->undoStack().size(), 1u);
    const auto& edit = std::get<ParameterEdit>(rig.undo->undoStack().back());
    EXPECT_EQ(edit, (ParameterEdit{.label = "Time",
                                   .pedalID = pedal->id(),
                                   .group = PedalControlGroup::knob,
                                   .controlLabel = "Time",
                                   .oldValue = 0.25,
                                   .newValue = turned}));

    // Synced, the knob takes no drags.
    view->choose(NoteDivision::quarter);
    // No pump is needed: the division is applied within `choose` itself. 60/120 gives 0.5 s, which
    // replaces the value the drag had left.
    EXPECT_EQ(pedal->effectKnobs().at(0).node->value(), 0.5) << "a quarter at 120 bpm";
    dragKnob(knob, {-1, -60});
    EXPECT_EQ(pedal->effectKnobs().at(0).node->value(), 0.5);
    // The one step is still the earlier drag. Neither the choice of a note nor the drag on the
    // disabled knob added another.
    EXPECT_EQ(rig.undo->undoStack().size(), 1u) << "no step for a change of division";
    grab(*view, "synced");
}

}  // namespace
}  // namespace fuzzmoor::test
