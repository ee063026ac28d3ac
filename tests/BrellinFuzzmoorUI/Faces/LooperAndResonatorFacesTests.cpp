// The looper's and the resonator's own faces, offscreen: the looper's three
// columns (the timeline's exactly 200 wide, its last button under the
// timeline, the transport grid in its order, no Mix), its content on a
// looper-shaped test pedal without switches and with one button, and the
// resonator's rows by label on a board, its rebuilding selector turned.
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/Looper/LooperPedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinFuzzmoor/Pedals/Resonator/KarplusResonatorPedal.h"
#include "BrellinFuzzmoor/Session/UndoCoordinator.h"
#include "BrellinFuzzmoorUI/Faces/FaceContentKit.h"
#include "BrellinFuzzmoorUI/Faces/FaceLayout.h"
#include "BrellinFuzzmoorUI/Faces/FootswitchButton.h"
#include "BrellinFuzzmoorUI/Faces/LooperFaceContent.h"
#include "BrellinFuzzmoorUI/Faces/LooperTimelineRules.h"
#include "BrellinFuzzmoorUI/Faces/LooperTimelineView.h"
#include "BrellinFuzzmoorUI/Faces/PedalButtonView.h"
#include "BrellinFuzzmoorUI/Faces/PedalRebuildAction.h"
#include "BrellinFuzzmoorUI/Faces/PedalSelectorKnobView.h"
#include "BrellinFuzzmoorUI/Faces/PedalSwitchView.h"
#include "BrellinFuzzmoorUI/Faces/PedalView.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinUI/ParameterKnob.h"
#include "tests/BrellinFuzzmoor/Support/SessionRig.h"
#include "tests/BrellinFuzzmoorUI/Faces/FaceGestures.h"
#include "tests/support/ui/UiTest.h"

#include <gtest/gtest.h>

#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace fuzzmoor::ui;
using brellin::ui::ParameterKnob;

/// The face's button labelled `label`, or null.
PedalButtonView* buttonLabelled(const std::vector<PedalButtonView*>& buttons, const std::string& label) {
    // The match is on the exact label, case included, and if two buttons share a label the first
    // in the row is returned.
    const auto found = std::find_if(buttons.begin(), buttons.end(),
                                    [&](const PedalButtonView* view) { return view->button().label == label; });
    return found == buttons.end() ? nullptr : *found;
}

/// `widget`'s frame in `face`'s coordinates.
QRect inFace(const QWidget& widget, const QWidget& face) {
    // mapTo needs `face` to be an ancestor of `widget`. The result is an inclusive QRect: a widget
    // 200 wide at x 20 has right() 219, not 220.
    return QRect(widget.mapTo(&face, QPoint(0, 0)), widget.size());
}

/// What a control of a row is called: a knob's or a selector's label.
std::string labelOf(const QWidget* control) {
    // The casts are tried in turn and the first that fits gives the name. A footswitch gets a
    // fixed word, and any other widget falls through to its Qt class name, so a failed row
    // comparison still says what stood there. `control` must not be null: each cast would give
    // null and the last line would dereference it.
    if (const auto* knob = dynamic_cast<const ParameterKnob*>(control)) return knob->label();
    if (const auto* selector = dynamic_cast<const PedalSelectorKnobView*>(control)) return selector->selector().label;
    if (const auto* view = dynamic_cast<const PedalSwitchView*>(control)) return view->pedalSwitch().label;
    if (dynamic_cast<const FootswitchButton*>(control)) return "footswitch";
    return control->metaObject()->className();
}

// The labels keep the row's order, so comparing the result checks the order of the controls as
// well as their presence.
std::vector<std::string> labelsOf(const std::vector<QWidget*>& row) {
    std::vector<std::string> labels;
    for (const QWidget* control : row) labels.push_back(labelOf(control));
    return labels;
}

class LooperAndResonatorFacesTest : public UiTest {};

TEST_F(LooperAndResonatorFacesTest, TheLoopersFaceHasItsThreeColumnsItsGridInTransportOrderAndNoMix) {
    // The registry is asked by name and the cast gives null if it hands back anything but a
    // LooperPedal, hence the assertion before the pedal is used.
    const auto looper = std::dynamic_pointer_cast<LooperPedal>(PedalRegistry::makePedal("Looper"));
    ASSERT_NE(looper, nullptr);
    // The weak pointer is empty because this looper stands on no rig. The coordinator serves here
    // just to collect what the face records, and the test reads its stack without undoing
    // anything.
    const auto history = std::make_shared<UndoCoordinator>(std::weak_ptr<Fuzzmoor>());
    ViewContext context;
    context.undo = history;
    PedalView face(looper, context);
    show(face, face.size());
    grab(face, "looper");
    EXPECT_EQ(face.content(), FaceContent::looper);
    EXPECT_EQ(face.width(), 660);

    ASSERT_NE(face.timelineColumn(), nullptr);
    EXPECT_EQ(face.timelineColumn()->width(), looperTimelineColumnWidth);
    ASSERT_NE(face.timeline(), nullptr);
    EXPECT_EQ(face.timeline()->width(), looperTimelineColumnWidth);
    EXPECT_TRUE(face.timeline()->isPolling());

    const auto& buttons = face.buttonRow();
    std::map<std::string, QPoint> centre;
    // Each button is asserted before its centre is stored, so the later lookups by these labels
    // find a real point. A missing key would make operator[] insert (0, 0) and the comparisons
    // would then speak of nothing.
    for (const char* label : {"Loop", "Reverse", "Stop", "Cue Stop", "Reset"}) {
        const PedalButtonView* view = buttonLabelled(buttons, label);
        ASSERT_NE(view, nullptr) << label;
        centre[label] = inFace(*view, face).center();
    }
    EXPECT_EQ(centre["Loop"].y(), centre["Reverse"].y());
    EXPECT_EQ(centre["Stop"].y(), centre["Cue Stop"].y());
    EXPECT_LT(centre["Loop"].y(), centre["Stop"].y());
    EXPECT_LT(centre["Loop"].x(), centre["Reverse"].x());
    // Equal x of centres, not of left edges, so two buttons of different widths still count as one
    // column when they are centred in it.
    EXPECT_EQ(centre["Loop"].x(), centre["Stop"].x());
    EXPECT_EQ(centre["Reverse"].x(), centre["Cue Stop"].x());
    const QRect column = inFace(*face.timelineColumn(), face);
    const QRect reset = inFace(*buttonLabelled(buttons, "Reset"), face);
    // barRect() is in the timeline's own coordinates; moving it by the timeline's origin in the
    // face makes it comparable with `reset` and `column`.
    const QRect bar = face.timeline()->barRect().translated(face.timeline()->mapTo(&face, QPoint(0, 0)));
    EXPECT_TRUE(column.contains(reset)) << "Reset stands in the timeline column";
    EXPECT_GT(reset.top(), bar.bottom()) << "under the progress bar";
    // QRect centres are whole numbers, rounded down for positive coordinates: a column 200 wide at
    // 0 spans 0 to 199 and centres on 99, as does a button 60 wide at 70, which spans 70 to 129.
    EXPECT_EQ(reset.center().x(), column.center().x());
    EXPECT_GT(centre["Loop"].x(), column.right() + looperColumnSpacing) << "the grid is a column of its own";

    // The knobs two to a row, plain ones, beside the timeline; Level, lamp and footswitch under them.
    std::vector<std::string> knobs;
    // findChildren walks the whole widget tree, so its order says nothing about the places on the
    // screen; the labels are sorted before they are compared. Level is among these five but not
    // among the four of knobViews() below.
    for (const ParameterKnob* knob : face.findChildren<ParameterKnob*>()) knobs.push_back(knob->label());
    std::sort(knobs.begin(), knobs.end());
    EXPECT_EQ(knobs, (std::vector<std::string>{"Crossfade", "Feedback", "Level", "Overdub", "Playback"}));
    EXPECT_EQ(face.mixKnob(), nullptr);
    ASSERT_EQ(face.knobViews().size(), 4u);
    // geometry() is in the parent's coordinates, which serves for knobs of one grid. The checks
    // below that set a knob against Level or the footswitch go through inFace instead.
    EXPECT_EQ(face.knobViews()[0]->geometry().top(), face.knobViews()[1]->geometry().top());
    EXPECT_GT(face.knobViews()[2]->geometry().top(), face.knobViews()[0]->geometry().bottom());
    ASSERT_NE(face.levelKnob(), nullptr);
    ASSERT_NE(face.footswitch(), nullptr);
    EXPECT_LT(inFace(*face.levelKnob(), face).center().x(), inFace(*face.footswitch(), face).center().x());
    EXPECT_GT(inFace(*face.levelKnob(), face).top(), inFace(*face.knobViews()[2], face).bottom());
    ASSERT_EQ(face.switchRow().size(), 1u);
    EXPECT_TRUE(column.contains(inFace(*face.switchRow()[0], face)));

    // A knob's finished drag is one edit of the looper.
    dragKnob(*face.knob(0), 20);
    // However many values the drag passes through, one entry is expected. The size is asserted
    // first because back() on an empty stack is undefined, and std::get throws if the entry is
    // another kind of edit.
    ASSERT_EQ(history->undoStack().size(), 1u);
    const auto& edit = std::get<ParameterEdit>(history->undoStack().back());
    EXPECT_EQ(edit.controlLabel, "Crossfade");
    EXPECT_EQ(edit.group, PedalControlGroup::knob);
    EXPECT_EQ(edit.pedalID, looper->id());
}

/// A looper's shape of controls with the buttons it is given and no switches.
class LooperShapedTestPedal final : public Pedal {
public:
    // The name is "Looper" but the class is no LooperPedal, so a cast to that type gives null.
    // Faces built for it have to get along without a looper to poll.
    explicit LooperShapedTestPedal(std::vector<std::string> labels)
        : Pedal({.name = "Looper"}), _labels(std::move(labels)) {}
    int widthUnits() const override { return 3; }
    bool showsMixControl() const override { return false; }
    std::vector<PedalKnob> effectKnobs() const override { return {{"Crossfade", crossfade.node(), {0.0, 2.0}}}; }
    // The buttons are made anew from the labels on each call and share the one lamp node, so they
    // cannot show different lamp states.
    std::vector<PedalButton> effectTransportButtons() const override {
        std::vector<PedalButton> buttons;
        for (const std::string& label : _labels) buttons.push_back(PedalButton::momentary(label, lamp.node()));
        return buttons;
    }
    brellin::UIParam crossfade{this, "crossfade", 0.05};
    brellin::UIParam lamp{this, "lamp", 0.0};

private:
    std::vector<std::string> _labels;
};

TEST_F(LooperAndResonatorFacesTest, ALooperWithoutSwitchesAndWithOneButtonKeepsItsColumnAndAnEmptyGrid) {
    const auto pedal = std::make_shared<LooperShapedTestPedal>(std::vector<std::string>{"Reset"});
    QWidget content;
    // The content is built without a PedalView around it, so it is given the width it would have
    // inside a face 660 wide once the padding is taken off both sides.
    content.setFixedWidth(660 - 2 * facePadding);
    FaceParts parts;
    // The kit gets an empty context and a callback that does nothing. `parts` is declared before
    // it and is where the test finds the built widgets afterwards.
    FaceContentKit kit(pedal, {}, [] {}, &content, parts);
    buildLooperFaceContent(kit, nullptr);
    // The layout is activated by hand so that the size hint read next reflects the widgets just
    // added. expandedTo with a height of 0 raises the width to the fixed one and leaves the hinted
    // height alone.
    content.layout()->activate();
    show(content, content.layout()->sizeHint().expandedTo(QSize(content.width(), 0)));
    grab(content, "one-button");

    EXPECT_TRUE(parts.switches.empty());
    ASSERT_NE(parts.timelineColumn, nullptr);
    EXPECT_EQ(parts.timelineColumn->width(), looperTimelineColumnWidth);
    ASSERT_EQ(parts.buttons.size(), 1u) << "the grid is empty";
    EXPECT_EQ(parts.buttons[0]->button().label, "Reset");
    EXPECT_TRUE(QRect(QPoint(0, 0), parts.timelineColumn->size())
                    .contains(QRect(parts.buttons[0]->mapTo(parts.timelineColumn, QPoint(0, 0)), parts.buttons[0]->size())));
    EXPECT_EQ(parts.timeline->snapshot(), LooperTimelineSnapshot{}) << "without a looper it shows the initial values";
}

/// A resonator on a board of the session rig.
struct ResonatorOnABoard {
    // Fatal assertions cannot be used in a constructor, so a failed rebuild is reported by EXPECT
    // and the tests check `resonator` where they need it. `rig` is declared first: it exists
    // before this body runs and outlives the pedal pointer on destruction.
    explicit ResonatorOnABoard(bool pitched) {
        const auto board = rig.fuzzmoor->appendPedal(PedalType("Karplus Resonator"), rig.fuzzmoor->addBoard());
        resonator = std::dynamic_pointer_cast<KarplusResonatorPedal>(board->pedals().front());
        if (pitched) {
            // As the Tuning switch does: a new graph, with the Root selector listed.
            resonator->tuning.set(1.0);
            EXPECT_TRUE(makePedalRebuildAction(rig.fuzzmoor)(resonator));
            // A rebuild puts a new board in the session, so the pedal is fetched again from the
            // session's boards; `board` and the earlier pointer still belong to the old graph.
            resonator = std::dynamic_pointer_cast<KarplusResonatorPedal>(rig.fuzzmoor->boards.get().front()->pedals().front());
        }
    }
    SessionRig rig;
    std::shared_ptr<KarplusResonatorPedal> resonator;
};

TEST_F(LooperAndResonatorFacesTest, TheResonatorsRowsHoldRootOrTuneThenSustainAndToneOverVoicingAndSensitivity) {
    using Labels = std::vector<std::string>;
    const struct {
        bool pitched;
        Labels tuning;
    } cases[] = {{false, {"Tune", "Sustain", "Tone"}}, {true, {"Root", "Sustain", "Tone"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pitched ? "pitched" : "free");
        // Each case has a rig of its own, so the rebuild in the pitched case leaves nothing behind
        // for the other.
        ResonatorOnABoard on(c.pitched);
        ASSERT_NE(on.resonator, nullptr);
        PedalView face(on.resonator);
        show(face, face.size());
        grab(face, c.pitched ? "pitched" : "free");
        EXPECT_EQ(face.content(), FaceContent::resonator);
        EXPECT_EQ(face.width(), 252);
        const auto rows = face.controlRows();
        // The count is asserted before the rows are indexed. Row 0 is counted but its labels are
        // not compared.
        ASSERT_EQ(rows.size(), 5u);
        EXPECT_EQ(labelsOf(rows[1]), c.tuning);
        EXPECT_EQ(labelsOf(rows[2]), Labels{"Tuning"});
        EXPECT_EQ(labelsOf(rows[3]), (Labels{"Voicing", "Sensitivity"}));
        EXPECT_EQ(labelsOf(rows[4]), (Labels{"Level", "footswitch", "Mix"})) << "Mix only beside the footswitch";
        // The search covers the whole face and not just the rows, so a Tune knob left over outside
        // them in the pitched case would be counted too. Each comparison adds 0 or 1.
        int tuneKnobs = 0;
        for (const ParameterKnob* knob : face.findChildren<ParameterKnob*>()) tuneKnobs += knob->label() == "Tune";
        EXPECT_EQ(tuneKnobs, c.pitched ? 0 : 1);
        // right() is a control's last pixel, so neighbours may touch but not overlap: one that
        // spans 0 to 49 may be followed by one at 50. A row with a single control has no pair to
        // check.
        for (const auto& row : rows)
            for (std::size_t i = 1; i < row.size(); ++i)
                EXPECT_LT(row[i - 1]->geometry().right(), row[i]->geometry().left()) << labelOf(row[i]);
    }
}

TEST_F(LooperAndResonatorFacesTest, TurningTheResonatorsVoicingRebuildsItsBoardOnceAndRecordsNothing) {
    ResonatorOnABoard on(false);
    // This copy keeps the old board alive through the rebuild. Were it freed, a new board might
    // get the same address and the comparison of pointers below would prove nothing.
    const auto board = on.rig.fuzzmoor->boards.get().front();
    const auto history = std::make_shared<UndoCoordinator>(on.rig.fuzzmoor);
    int rebuilds = 0;
    ViewContext context;
    context.undo = history;
    const ViewContext::PedalRebuildAction rebuild = makePedalRebuildAction(on.rig.fuzzmoor);
    // The wrapper counts the calls and passes them on to the real action. It holds `rebuilds` and
    // `rebuild` by reference, so the face must not call it once this test body has ended.
    context.pedalRebuildAction = [&](const std::shared_ptr<Pedal>& pedal) {
        ++rebuilds;
        return rebuild(pedal);
    };
    auto* face = new PedalView(on.resonator, context);
    show(*face, face->size());
    PedalSelectorKnobView* voicing = nullptr;
    for (PedalSelectorKnobView* selector : face->selectorRow())
        if (selector->selector().label == "Voicing") voicing = selector;
    ASSERT_NE(voicing, nullptr);
    dragSelector(*voicing);
    EXPECT_EQ(rebuilds, 1);
    const auto rebuilt = on.rig.fuzzmoor->boards.get().front();
    EXPECT_NE(rebuilt, board) << "a new board";
    // The board is new but the pedal's id is carried over, which lets the pedal be recognised
    // across a rebuild. `on.resonator` still points to the old pedal.
    EXPECT_EQ(rebuilt->pedals().front()->id(), on.resonator->id());
    EXPECT_EQ(KarplusResonatorPedal::voicingIndex(
                  std::dynamic_pointer_cast<KarplusResonatorPedal>(rebuilt->pedals().front())->voicing.value()),
              1u);
    EXPECT_TRUE(history->undoStack().empty());
    face->deleteLater();  // as its container would, once the handler is done
    processEvents();
}

}  // namespace
}  // namespace fuzzmoor::test
