// The undo history: what it records, how entries move between the stacks, how
// a recorded rig is put back onto a live one, and failures on the way that
// must not cost the player the rig.
#include "BrellinFuzzmoor/Session/UndoCoordinator.h"

#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/State/BoardCapture.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "tests/BrellinFuzzmoor/Support/HookRecordingPedal.h"
#include "tests/BrellinFuzzmoor/Support/NodeOrder.h"
#include "tests/BrellinFuzzmoor/Support/SessionRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

/// What the engine reports when the armed kind's graph cannot be built.
const std::string armedKindFailure = std::string("Synthesizer.rebuildGraph() failed: ") + ArmedThrowingTestPedal::message;

/// A history on a session rig's coordinator.
struct UndoRig {
    // The depth is handed to the history as given, so a test can pass zero or a negative number
    // and see what the history makes of it.
    explicit UndoRig(int depth = UndoCoordinator::defaultDepth) : history(rig.fuzzmoor, depth) {}

    // Declared first because the other two members are initialised from it; moving it below them
    // would have them read a rig that is not built yet. Destruction runs the other way, so the
    // history goes before the rig it works on.
    SessionRig rig;
    Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
    UndoCoordinator history;
};

// Keeps the order of the stack, in which the back is the entry that the next undo or redo takes.
// Expected lists are therefore written with the next entry to move last.
std::vector<std::string> labelsOf(const std::vector<UndoEntry>& stack) {
    std::vector<std::string> labels;
    for (const UndoEntry& entry : stack) labels.push_back(entry.label());
    return labels;
}

std::vector<platform::Uuid> boardIDs(const Fuzzmoor& fuzzmoor) {
    std::vector<platform::Uuid> ids;
    for (const auto& board : fuzzmoor.boards.get()) ids.push_back(board->id());
    return ids;
}

// Order counts here: comparing two of these lists checks the sequence of the pedals as well as
// which ones are there.
std::vector<platform::Uuid> pedalIDs(const std::vector<std::shared_ptr<Pedal>>& pedals) {
    std::vector<platform::Uuid> ids;
    for (const auto& pedal : pedals) ids.push_back(pedal->id());
    return ids;
}

/// A complete board of the kinds in order, appended to the rig.
std::shared_ptr<PedalBoard> addCompleteBoard(Fuzzmoor& fuzzmoor, const std::vector<std::string>& kinds) {
    // The segments are gathered first and moved into the record in one go. The board that addBoard
    // makes supplies the label and is then handed to rebuildBoard, so callers must go on with the
    // returned pointer and not look for the first one.
    std::vector<BoardSegmentState> segments;
    for (const std::string& kind : kinds) segments.push_back(pedalSegment(kind));
    const std::shared_ptr<PedalBoard> board = fuzzmoor.addBoard();
    return fuzzmoor.rebuildBoard(board, boardOf(board->label(), std::move(segments)));
}

// The first case makes 51 edits at depth 50, so "Edit 1" is dropped and "Edit 2" to "Edit 51"
// stay. Depths 0 and -4 both act as 1, so of two edits only "Edit 2" is left.
TEST(UndoCoordinatorTest, EachStackKeepsTheNewestEntriesUpToItsDepth) {
    struct Case {
        int depth;
        int edits;
        int kept;
    };
    for (const Case& c : {Case{50, 51, 50}, Case{3, 3, 3}, Case{0, 2, 1}, Case{-4, 2, 1}}) {
        SCOPED_TRACE(c.depth);
        UndoRig r(c.depth);
        std::vector<std::string> expected;
        for (int i = 1; i <= c.edits; ++i) {
            const std::string label = "Edit " + std::to_string(i);
            // The random id matches no pedal, so undoing these entries only moves them between the
            // stacks. The two values must differ, since an edit with equal values is not recorded.
            r.history.recordParameterEdit(label, platform::Uuid::random(), PedalControlGroup::knob, "Mix", 0.0, 1.0);
            // Keeps the last labels only: with 51 edits and 50 kept, the test is i > 1, which
            // leaves out the first.
            if (i > c.edits - c.kept) expected.push_back(label);
        }
        EXPECT_EQ(r.history.depth(), std::max(1, c.depth));
        EXPECT_EQ(labelsOf(r.history.undoStack()), expected);

        // Undoes as often as there were edits, which in the cases that dropped an entry is more
        // often than there are entries left. The surplus calls must find an empty stack and do
        // nothing.
        for (int i = 0; i < c.edits; ++i) r.history.undo();
        EXPECT_TRUE(r.history.undoStack().empty());
        // The newest entry is undone first and so lies at the bottom of the redo stack, which
        // makes it the mirror image of the undo stack: 2 to 51 becomes 51 to 2.
        EXPECT_EQ(labelsOf(r.history.redoStack()), std::vector<std::string>(expected.rbegin(), expected.rend()));
    }
}

// Each case runs one edit against a rig with two boards, an empty undo stack and one entry waiting
// for redo. An edit that does not count must leave both stacks alone; one that counts must add its
// own entry and drop the waiting one.
TEST(UndoCoordinatorTest, OnlyAChangeOfTheRigsContentIsRecordedAndEmptiesTheRedoStack) {
    struct Case {
        std::string name;
        std::function<void(UndoCoordinator&, Fuzzmoor&)> edit;
        std::optional<std::string> recorded;  // none: both stacks as they were
        bool throws = false;
    };
    const std::vector<Case> cases{
        {"a throwing edit",
         [](UndoCoordinator& history, Fuzzmoor& fuzzmoor) {
             // The board is added before the throw, so the rig has already changed when the
             // exception comes. The exception must still reach the caller and no entry may be
             // made.
             history.perform("Add Board", [&] {
                 fuzzmoor.addBoard();
                 throw std::runtime_error("refused");
             });
         },
         std::nullopt, true},
        {"the input source alone",
         [](UndoCoordinator& history, Fuzzmoor& fuzzmoor) {
             history.perform("Input", [&] { fuzzmoor.setInputSource(InputSource::liveInput(0)); });
         },
         std::nullopt},
        {"the channel counts alone",
         [](UndoCoordinator& history, Fuzzmoor& fuzzmoor) {
             // The rig's sample rate constant is passed again so that the channel counts are what
             // this case varies.
             history.perform("Channels", [&] { fuzzmoor.reconfigureEngine(SessionRig::sampleRate, 2, 4); });
         },
         std::nullopt},
        {"an equal knob value",
         [](UndoCoordinator& history, Fuzzmoor& fuzzmoor) {
             const auto pedal = fuzzmoor.allPedals().front();
             history.recordParameterEdit("Mix", pedal->id(), PedalControlGroup::knob, "Mix", 0.5, 0.5);
         },
         std::nullopt},
        {"a new board",
         [](UndoCoordinator& history, Fuzzmoor& fuzzmoor) {
             // Whatever the edit returns comes back out of perform, here the new board, which is
             // then checked to be the last one in the rig.
             const std::shared_ptr<PedalBoard> board = history.perform("Add Board", [&] {
                 auto added = fuzzmoor.addBoard();
                 fuzzmoor.finalizeBoard(added);
                 return added;
             });
             EXPECT_EQ(fuzzmoor.boards.get().back(), board);
         },
         "Add Board"},
        {"a moved board",
         [](UndoCoordinator& history, Fuzzmoor& fuzzmoor) {
             // Needs the two boards of the setup: with a single one there would be no other place
             // to move to and nothing to record.
             history.perform("Move Board", [&] { fuzzmoor.moveBoard(fuzzmoor.boards.get().front(), 1); });
         },
         "Move Board"},
        {"a knob change",
         [](UndoCoordinator& history, Fuzzmoor& fuzzmoor) {
             // The knob itself is not turned. Whether an entry is made depends on the two values
             // passed in, 0.5 and 0.75, not on what the live control holds.
             const auto pedal = fuzzmoor.allPedals().front();
             history.recordParameterEdit("Mix", pedal->id(), PedalControlGroup::knob, "Mix", 0.5, 0.75);
         },
         "Mix"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UndoRig r;
        addCompleteBoard(r.fuzzmoor, {IdentityTestPedal::typeName});
        addCompleteBoard(r.fuzzmoor, {NegatingTestPedal::typeName});
        // Puts one entry on the redo stack without touching the rig, as its pedal id belongs to no
        // pedal. Without it the checks on the redo stack would prove nothing.
        r.history.recordParameterEdit("Earlier", platform::Uuid::random(), PedalControlGroup::knob, "Mix", 0.0, 1.0);
        r.history.undo();
        // Taken right before the edit, because a structural entry must hold the rig as it was at
        // this point and not as the edit left it.
        const FuzzmoorState before = r.fuzzmoor.captureState();

        if (c.throws)
            EXPECT_THROW(c.edit(r.history, r.fuzzmoor), std::runtime_error);
        else
            c.edit(r.history, r.fuzzmoor);

        if (!c.recorded) {
            EXPECT_TRUE(r.history.undoStack().empty());
            EXPECT_EQ(labelsOf(r.history.redoStack()), std::vector<std::string>{"Earlier"});
            continue;
        }
        // An ASSERT and not an EXPECT, since the call to back() further down needs an entry on the
        // stack.
        ASSERT_EQ(labelsOf(r.history.undoStack()), std::vector<std::string>{*c.recorded});
        EXPECT_TRUE(r.history.redoStack().empty());
        // Only structural entries carry a whole rig. For another kind of entry get_if gives null
        // and the comparison is skipped.
        if (const auto* structural = std::get_if<StructuralEdit>(&r.history.undoStack().back())) {
            EXPECT_EQ(structural->state, before);
        }
    }
}

TEST(UndoCoordinatorTest, AParameterEntrySetsItsControlToTheOldValueAndBackToTheNew) {
    struct Case {
        std::string kind;
        PedalControlGroup group;
        std::string control;
        double oldValue;
        double newValue;
    };
    const std::vector<Case> cases{
        {ControlsTestPedal::typeName, PedalControlGroup::knob, "Mix", 0.25, 0.75},
        {ControlsTestPedal::typeName, PedalControlGroup::knob, "Level", 1.0, 0.5},
        {ControlsTestPedal::typeName, PedalControlGroup::knob, "Tone", 0.5, 0.9},
        {ControlsTestPedal::typeName, PedalControlGroup::knob, "Drive", 1.0, 5.0},  // stored, never clamped
        {ControlsTestPedal::typeName, PedalControlGroup::advancedKnob, "Trim", 1.0, 1.5},
        {ControlsTestPedal::typeName, PedalControlGroup::slider, "Presence", 0.0, -0.5},
        {RebuildTestPedal::typeName, PedalControlGroup::switch_, "Bright", 0.0, 1.0},
        {RebuildTestPedal::typeName, PedalControlGroup::selector, "Stages", 2.0, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        UndoRig r;
        addCompleteBoard(r.fuzzmoor, {c.kind});
        const std::shared_ptr<Pedal> pedal = r.fuzzmoor.allPedals().front();
        std::shared_ptr<brellin::UIParamNode> node;
        // The node is looked up by label alone, across three lists, so that the test has its own
        // way to the control. The group of the case is used only by the history, and a wrong
        // lookup there shows up as a value that does not move.
        for (const PedalControl& control : pedal->ccMappableControls())
            if (control.label == c.control) node = control.node;
        for (const PedalSwitch& control : pedal->effectSwitches())
            if (control.label == c.control) node = control.node;
        for (const PedalSelectorKnob& control : pedal->effectSelectors())
            if (control.label == c.control) node = control.node;
        ASSERT_TRUE(node);

        // The control has to hold the new value before the undo. Otherwise a node that happened to
        // sit at the old value would pass the first check without having been set.
        node->update(c.newValue);  // the face moved it
        r.history.recordParameterEdit(c.control, pedal->id(), c.group, c.control, c.oldValue, c.newValue);
        r.history.undo();
        // Compared exactly, with no tolerance: the recorded number must reach the node as it is,
        // without scaling or rounding.
        EXPECT_EQ(node->value(), c.oldValue);
        r.history.redo();
        EXPECT_EQ(node->value(), c.newValue);
        EXPECT_EQ(labelsOf(r.history.undoStack()), std::vector<std::string>{c.control});
    }
}

// Covers three ways to miss: an unknown pedal, a known pedal with the label in another group, and
// a label the pedal does not have. A miss must not block the stack, or older entries could not be
// reached any more.
TEST(UndoCoordinatorTest, AParameterEntryWhosePedalOrControlIsGoneChangesNothingAndStillMoves) {
    UndoRig r;
    addCompleteBoard(r.fuzzmoor, {ControlsTestPedal::typeName});
    const std::shared_ptr<Pedal> pedal = r.fuzzmoor.allPedals().front();
    const FuzzmoorState before = r.fuzzmoor.captureState();

    r.history.recordParameterEdit("Gone", platform::Uuid::random(), PedalControlGroup::knob, "Mix", 0.1, 0.2);
    r.history.recordParameterEdit("Mix", pedal->id(), PedalControlGroup::slider, "Mix", 0.1, 0.2);  // a knob, not a slider
    r.history.recordParameterEdit("Sparkle", pedal->id(), PedalControlGroup::knob, "Sparkle", 0.1, 0.2);
    for (int i = 0; i < 3; ++i) r.history.undo();
    EXPECT_EQ(r.fuzzmoor.captureState(), before);
    // Undo takes the newest first, so "Sparkle" goes over first and "Gone" ends at the back, ready
    // to be redone first.
    EXPECT_EQ(labelsOf(r.history.redoStack()), (std::vector<std::string>{"Sparkle", "Mix", "Gone"}));
    for (int i = 0; i < 3; ++i) r.history.redo();
    EXPECT_EQ(r.fuzzmoor.captureState(), before);
    EXPECT_EQ(labelsOf(r.history.undoStack()), (std::vector<std::string>{"Gone", "Mix", "Sparkle"}));
}

// The entry holds the whole rig from before the removal, yet putting all of it back would also
// revert knobs turned since. Undo must therefore take the recorded values for the pedal that
// returns and the live values for those that never left.
TEST(UndoCoordinatorTest, UndoingRemovePedalBringsItBackAsRecordedWhileTheOtherPedalsKeepTheirValues) {
    UndoRig r;
    Fuzzmoor& fuzzmoor = r.fuzzmoor;
    const auto edited = addCompleteBoard(
        fuzzmoor, {ControlsTestPedal::typeName, ControlsTestPedal::typeName, ControlsTestPedal::typeName});
    const auto untouched = addCompleteBoard(fuzzmoor, {IdentityTestPedal::typeName});
    r.rig.start();
    const std::vector<std::shared_ptr<Pedal>> pedals = pedalsBySegment(*edited);
    const auto drive = [](const std::shared_ptr<Pedal>& pedal) {
        return std::static_pointer_cast<ControlsTestPedal>(pedal)->drive.node();
    };
    // Set before the removal, so 1.75 is part of the recorded rig and is the value the pedal must
    // return with.
    drive(pedals[1])->update(1.75);
    const platform::Uuid removedID = pedals[1]->id();

    r.history.perform("Remove Pedal", [&] { fuzzmoor.removePedal(1, edited); });
    // The board is fetched again by index after each structural step, because a step may put a new
    // object in place of the old one while the id stays the same.
    std::shared_ptr<PedalBoard> rebuilt = fuzzmoor.boards.get()[0];
    drive(pedalsBySegment(*rebuilt)[0])->update(0.25);  // changed after the removal: kept by the undo
    // With the middle pedal gone, index 1 is the former third pedal. The 1.5 set here is therefore
    // expected at index 2 once the undo has put the middle one back.
    drive(pedalsBySegment(*rebuilt)[1])->update(1.5);
    const FuzzmoorState beforeUndo = fuzzmoor.captureState();
    r.rig.render(1);

    r.history.undo();
    rebuilt = fuzzmoor.boards.get()[0];
    // Compares pointers, not content: a board that the edit did not concern must stay the very
    // same object.
    EXPECT_EQ(fuzzmoor.boards.get()[1], untouched);  // left as it was, not rebuilt
    EXPECT_EQ(rebuilt->id(), edited->id());
    const auto back = pedalsBySegment(*rebuilt);
    // The ids must match in order too, so the pedal has to return to the middle under its old id.
    // This stops the test before the list is indexed below.
    ASSERT_EQ(pedalIDs(back), pedalIDs(pedals));
    EXPECT_EQ(drive(back[0])->value(), 0.25);
    EXPECT_EQ(drive(back[1])->value(), 1.75);
    EXPECT_EQ(drive(back[2])->value(), 1.5);
    EXPECT_EQ(r.history.redoActionLabel.get(), "Remove Pedal");
    EXPECT_TRUE(r.rig.engine().isRunning());
    r.rig.render(1);

    r.history.redo();
    // Redo leads to the rig as it was when undo was called, with the 0.25 and 1.5 turned after the
    // removal, not to the rig straight after the removal.
    EXPECT_TRUE(fuzzmoor.captureState().hasSameRigContent(beforeUndo));
    const std::vector<platform::Uuid> live = pedalIDs(fuzzmoor.allPedals());
    EXPECT_EQ(std::count(live.begin(), live.end(), removedID), 0);
    EXPECT_EQ(r.history.undoActionLabel.get(), "Remove Pedal");
}

// The map is assigned after the recorded edit and without an entry of its own. It can only come
// back on redo if undo captures the live rig first and keeps that for the redo stack.
TEST(UndoCoordinatorTest, AMidiBindingLearntAfterAddBoardGoesWithTheBoardAndComesBackWithItWhileTheTempoStays) {
    UndoRig r;
    Fuzzmoor& fuzzmoor = r.fuzzmoor;
    addCompleteBoard(fuzzmoor, {IdentityTestPedal::typeName});
    fuzzmoor.setBpm(97.0);
    r.rig.start();

    const std::shared_ptr<PedalBoard> added = r.history.perform(
        "Add Board", [&] { return addCompleteBoard(fuzzmoor, {NegatingTestPedal::typeName}); });
    MIDIMap map;
    MIDIMap::SwitchBinding binding;
    binding.program = 5;
    // The binding points at the new board by id, so the redone board must have the same id for the
    // binding to mean anything.
    binding.action = MIDIMap::BoardSolo{added->id()};
    map.switches.push_back(binding);
    // Called outside perform, so "Add Board" is still the entry that the next undo takes.
    fuzzmoor.assignMidiMap(map);
    const std::vector<platform::Uuid> withBoard = boardIDs(fuzzmoor);

    r.history.undo();
    EXPECT_EQ(boardIDs(fuzzmoor), std::vector<platform::Uuid>{withBoard.front()});
    // No map was assigned when "Add Board" was recorded, so undo goes back to none at all and not
    // to an empty map.
    EXPECT_EQ(fuzzmoor.midiMap.get(), std::nullopt);
    EXPECT_EQ(fuzzmoor.clock()->bpm(), 97.0);

    r.history.redo();
    EXPECT_EQ(boardIDs(fuzzmoor), withBoard);
    EXPECT_EQ(fuzzmoor.midiMap.get(), map);
    EXPECT_EQ(fuzzmoor.clock()->bpm(), 97.0);
    EXPECT_TRUE(r.rig.engine().isRunning());
}

// Every case loads a rig, makes an edit that removes something, and only then sets up the failure,
// so that it strikes while undo puts the removed part back. Exactly one line must be logged and
// the entry must move to the redo stack even so.
TEST(UndoCoordinatorTest, AFailureWhileApplyingIsLoggedAndLeavesThePlayerARigWithoutPhantoms) {
    struct Case {
        std::string name;
        FuzzmoorState rig;
        std::function<void(Fuzzmoor&)> edit;
        std::function<void(SessionRig&)> breakIt;
        std::string line;
        bool appliedAnyway;  // else the rig stays as it was before the undo
    };
    auto board = [](std::vector<std::string> kinds) {
        std::vector<BoardSegmentState> segments;
        for (const auto& kind : kinds) segments.push_back(pedalSegment(kind));
        return boardOf("Board", std::move(segments));
    };
    auto rigOf = [](std::vector<BoardState> boards, std::vector<PedalState> preChain = {}) {
        FuzzmoorState record = rigRecord();
        record.boards = std::move(boards);
        // An empty list means the case does not care about the pre-board chain, and the one from
        // rigRecord stays.
        if (!preChain.empty()) record.preChain = std::move(preChain);
        return record;
    };
    const auto arm = [](SessionRig&) { ArmedThrowingTestPedal::arm(true); };
    const std::vector<Case> cases{
        {"a board whose rebuild fails",
         rigOf({board({IdentityTestPedal::typeName, ArmedThrowingTestPedal::typeName})}),
         [](Fuzzmoor& f) { f.removePedal(1, f.boards.get().front()); }, arm,
         "[Fuzzmoor] undo/redo rebuild failed: " + armedKindFailure, false},
        {"a board whose re-add fails",
         rigOf({board({IdentityTestPedal::typeName}), board({ArmedThrowingTestPedal::typeName})}),
         [](Fuzzmoor& f) { f.removeBoard(f.boards.get().back()); }, arm,
         "[Fuzzmoor] undo/redo board re-add failed: " + armedKindFailure, false},
        {"a whole rig that cannot be built",
         rigOf({board({IdentityTestPedal::typeName})},
               {pedalRecord(NegatingTestPedal::typeName), pedalRecord(ArmedThrowingTestPedal::typeName)}),
         [](Fuzzmoor& f) {
             f.removePrePedal(1);
             // The failed undo has to keep two things apart: the live pedal with its mix of 0.5
             // and the stored list, which does not have that value. Rebuilding the chain from the
             // stored list would lose the player's setting.
             f.preBoardPedals().front()->setMix(0.5);  // the live chain now differs from its stored list
         },
         arm,
         "[Fuzzmoor] undo/redo pre/post-board rebuild failed: " + armedKindFailure, false},
        {"an engine that does not start again",
         rigOf({board({IdentityTestPedal::typeName})}, {pedalRecord(NegatingTestPedal::typeName)}),
         [](Fuzzmoor& f) { f.removePrePedal(0); },
         [](SessionRig& rig) { rig.driver().failNextStart(std::make_exception_ptr(std::runtime_error("no device"))); },
         "[Fuzzmoor] undo/redo engine restart failed: no device", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UndoRig r;
        r.fuzzmoor.loadRig(c.rig, false);
        r.rig.start();
        const FuzzmoorState beforeEdit = r.fuzzmoor.captureState();
        r.history.perform("Edit", [&] { c.edit(r.fuzzmoor); });
        // One block lets the engine take in the result of the edit, so that the node count taken
        // below is a settled one.
        r.rig.render(1);
        const FuzzmoorState beforeUndo = r.fuzzmoor.captureState();
        const std::vector<PedalState> storedBeforeUndo = r.fuzzmoor.preBoardStates.get();
        const auto nodesBeforeUndo = mainGroupOrder(r.rig.engine()).size();
        // Must come after the load and the edit: an armed kind could not be built by loadRig, and
        // a failing start would hit the wrong start.
        c.breakIt(r.rig);

        // Created only now so that it holds nothing but the lines of the undo.
        LogCapture log;
        r.history.undo();
        // The switch is static and outlives the case, so it is turned off at once; left on, it
        // would make the next case fail while loading its rig.
        ArmedThrowingTestPedal::arm(false);
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
        EXPECT_TRUE(r.history.undoStack().empty());
        EXPECT_EQ(labelsOf(r.history.redoStack()), std::vector<std::string>{"Edit"});
        if (c.appliedAnyway) {
            EXPECT_TRUE(r.fuzzmoor.captureState().hasSameRigContent(beforeEdit));
            // Here the rig itself was applied and only the engine failed to start, so the checks
            // below, for an unchanged rig on a running engine, do not fit.
            continue;
        }
        EXPECT_EQ(r.fuzzmoor.captureState(), beforeUndo);
        // The stored list is compared as well as the live rig, since the two differ in the
        // pre-board case and a half-done undo could change either one alone.
        EXPECT_EQ(r.fuzzmoor.preBoardStates.get(), storedBeforeUndo);
        EXPECT_EQ(mainGroupOrder(r.rig.engine()).size(), nodesBeforeUndo);  // no half-made board left on the engine
        EXPECT_TRUE(r.rig.engine().isRunning());
    }
}

TEST(UndoCoordinatorTest, UndoingAPreBoardChainEditOnARunningEngineStopsItThroughTheCoordinatorAndStartsItAgain) {
    UndoRig r;
    Fuzzmoor& fuzzmoor = r.fuzzmoor;
    // Must come before loadRig: from here on the identity type name builds pedals that note their
    // hook calls, and pedals built earlier would not.
    ScopedPedalRegistration hooks(PedalType(IdentityTestPedal::typeName), PedalKind::of<HookRecordingPedal>());
    FuzzmoorState record = rigRecord();
    record.boards = {boardOf("Board", {pedalSegment(IdentityTestPedal::typeName)})};
    record.preChain = {pedalRecord(IdentityTestPedal::typeName)};
    fuzzmoor.loadRig(record, false);
    const FuzzmoorState loaded = fuzzmoor.captureState();
    r.rig.start();
    const auto nodesBefore = mainGroupOrder(r.rig.engine()).size();

    r.history.perform("Add Test Negate (pre-board)",
                      [&] { fuzzmoor.appendPrePedal(PedalType(NegatingTestPedal::typeName)); });
    r.rig.render(1);
    // The list is shared by all pedals of the kind and already holds calls from the start and the
    // edit. Clearing it here leaves only what the undo causes.
    HookRecordingPedal::calls().clear();
    r.history.undo();

    std::vector<HookRecordingPedal::Call> stops;
    for (const auto& call : HookRecordingPedal::calls())
        if (call.hook == "engineDidStop") stops.push_back(call);
    // One stop for each pedal, the pre-board one ahead of the one on the board. A second stop, a
    // missing one or another order fails the comparison.
    EXPECT_EQ(stops, (std::vector<HookRecordingPedal::Call>{{"engineDidStop", record.preChain->front().id, true},
                                                            {"engineDidStop", record.boards.front().pedals().front().id, true}}));
    EXPECT_TRUE(r.rig.engine().isRunning());
    EXPECT_TRUE(fuzzmoor.captureState().hasSameRigContent(loaded));
    r.rig.render(1);  // the rebuilt rig joins the engine in the first block after the start
    EXPECT_EQ(mainGroupOrder(r.rig.engine()).size(), nodesBefore);
    EXPECT_EQ(r.history.redoActionLabel.get(), "Add Test Negate (pre-board)");
}

// After each entry the rig is saved, so rigs[n] is the rig with n entries on the undo stack.
// Walking down and up again must meet the same saved rigs, whatever mix of structural and knob
// entries lies between them.
TEST(UndoCoordinatorTest, ASequenceOfEditsIsUndoneToTheStartAndRedoneToTheEndThroughTheSameRigs) {
    UndoRig r;
    Fuzzmoor& fuzzmoor = r.fuzzmoor;
    addCompleteBoard(fuzzmoor, {IdentityTestPedal::typeName});
    r.rig.start();
    // Looks the board up anew at each use, because the edits replace and reorder boards and a kept
    // pointer could be out of date.
    const auto boardAt = [&](std::size_t index) { return fuzzmoor.boards.get().at(index); };

    std::vector<FuzzmoorState> rigs{fuzzmoor.captureState()};
    const auto edit = [&](const std::string& label, const std::function<void()>& change) {
        r.history.perform(label, change);
        r.rig.render(1);
        rigs.push_back(fuzzmoor.captureState());
    };
    const auto turn = [&](const std::shared_ptr<Pedal>& pedal, const std::string& control,
                          const std::shared_ptr<brellin::UIParamNode>& node, double value) {
        // Read before the update, as this is the value the entry has to go back to.
        const double old = node->value();
        node->update(value);
        r.history.recordParameterEdit(control, pedal->id(), PedalControlGroup::knob, control, old, value);
        rigs.push_back(fuzzmoor.captureState());
    };

    edit("Add Test Controls", [&] { fuzzmoor.appendPedal(PedalType(ControlsTestPedal::typeName), boardAt(0)); });
    // Used only for the turn that follows. The entry keeps the pedal's id and not this pointer, so
    // it can still find its pedal after undo or redo has rebuilt the board.
    const auto controls = std::static_pointer_cast<ControlsTestPedal>(pedalsBySegment(*boardAt(0)).back());
    turn(controls, "Drive", controls->drive.node(), 1.5);
    edit("Add Board", [&] { fuzzmoor.finalizeBoard(fuzzmoor.addBoard()); });
    edit("Add Test Negate", [&] { fuzzmoor.appendPedal(PedalType(NegatingTestPedal::typeName), boardAt(1)); });
    edit("Add Parallel Split", [&] { fuzzmoor.appendParallelSplit(boardAt(1)); });
    edit("Add Test Identity", [&] {
        // Lane 1 refers to the split, which was appended behind the single pedal at index 0.
        fuzzmoor.appendPedal(PedalType(IdentityTestPedal::typeName), boardAt(1), PedalLane::left(1));
    });
    // Board 0 holds two pedals at this point, so 2 is one past the last index.
    edit("Move Pedal", [&] { fuzzmoor.movePedal(0, 2, boardAt(0)); });
    // From here the indices are swapped: board 0 is the one with the split, and board 1 is the one
    // the test began with. The two removals at the end rely on this.
    edit("Move Board", [&] { fuzzmoor.moveBoard(boardAt(1), 0); });
    edit("Add Test Negate (pre-board)", [&] { fuzzmoor.appendPrePedal(PedalType(NegatingTestPedal::typeName)); });
    const auto pre = fuzzmoor.preBoardPedals().front();
    turn(pre, "Mix", pre->mixNode(), 0.25);
    edit("Remove Pedal", [&] { fuzzmoor.removePedal(0, boardAt(1)); });
    edit("Remove Board", [&] { fuzzmoor.removeBoard(boardAt(0)); });
    // Twelve entries against thirteen saved rigs. If an edit had made no entry, or two, each
    // comparison below would look at the wrong rig.
    ASSERT_EQ(r.history.undoStack().size(), rigs.size() - 1);

    // Starts at 12 and ends at 1: the first undo is compared with rigs[11], the last with rigs[0],
    // the rig before any edit.
    for (std::size_t step = rigs.size() - 1; step > 0; --step) {
        SCOPED_TRACE("undo to step " + std::to_string(step - 1));
        r.history.undo();
        r.rig.render(1);
        EXPECT_TRUE(fuzzmoor.captureState().hasSameRigContent(rigs[step - 1]));
    }
    for (std::size_t step = 1; step < rigs.size(); ++step) {
        SCOPED_TRACE("redo to step " + std::to_string(step));
        r.history.redo();
        r.rig.render(1);
        EXPECT_TRUE(fuzzmoor.captureState().hasSameRigContent(rigs[step]));
    }
    EXPECT_TRUE(r.rig.engine().isRunning());
}

// Subscribing delivers nothing by itself: the lists begin with the first change, so the initial
// false and empty labels do not appear in them.
TEST(UndoCoordinatorTest, TheDerivedFieldsNotifyOnlyWhenTheirValueChanges) {
    UndoRig r;
    UndoCoordinator& history = r.history;
    std::vector<bool> canUndo, canRedo;
    std::vector<std::optional<std::string>> undoLabels, redoLabels;
    auto a = history.canUndo.subscribe([&](const bool& v) { canUndo.push_back(v); });
    auto b = history.canRedo.subscribe([&](const bool& v) { canRedo.push_back(v); });
    auto c = history.undoActionLabel.subscribe([&](const std::optional<std::string>& v) { undoLabels.push_back(v); });
    auto d = history.redoActionLabel.subscribe([&](const std::optional<std::string>& v) { redoLabels.push_back(v); });
    const platform::Uuid pedal = platform::Uuid::random();

    history.recordParameterEdit("Drive", pedal, PedalControlGroup::knob, "Drive", 0.0, 1.0);
    history.recordParameterEdit("Tone", pedal, PedalControlGroup::knob, "Tone", 0.0, 1.0);
    history.undo();
    history.undo();
    history.undo();  // nothing left: nothing changes, nobody is told
    EXPECT_TRUE(history.undoStack().empty());
    EXPECT_EQ(labelsOf(history.redoStack()), (std::vector<std::string>{"Tone", "Drive"}));
    history.redo();
    history.clear();

    using Label = std::optional<std::string>;
    // True at the first record, false after the second undo, true on redo and false on clear. The
    // second record and the third undo change nothing here and so leave no trace.
    EXPECT_EQ(canUndo, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(canRedo, (std::vector<bool>{true, false}));
    // The label follows the top of the stack, so it also changes where canUndo does not: the
    // second record turns "Drive" into "Tone" while canUndo stays true.
    EXPECT_EQ(undoLabels, (std::vector<Label>{"Drive", "Tone", "Drive", std::nullopt, "Drive", std::nullopt}));
    EXPECT_EQ(redoLabels, (std::vector<Label>{"Tone", "Drive", "Tone", std::nullopt}));
    EXPECT_TRUE(history.undoStack().empty());
    EXPECT_TRUE(history.redoStack().empty());
}

// Differs from an entry whose pedal is gone, which still moves: with no rig at all, the entries
// stay where they are.
TEST(UndoCoordinatorTest, AHistoryWhoseRigIsGoneRunsEditsButRecordsAndAppliesNothing) {
    SessionRig rig;
    auto lone = std::make_shared<Fuzzmoor>(rig.sharedEngine(), InputSource::testLoop());
    UndoCoordinator history(lone);
    history.recordParameterEdit("Drive", platform::Uuid::random(), PedalControlGroup::knob, "Drive", 0.0, 1.0);
    // Drops the test's own reference to the rig. The history must not keep the rig alive, or the
    // undo below would still find it and move the entry.
    lone.reset();

    bool ran = false;
    // The edit must run and its result must come back even though there is no rig to capture
    // before or after it.
    EXPECT_EQ(history.perform("Add Board", [&] {
        ran = true;
        return 7;
    }), 7);
    EXPECT_TRUE(ran);
    history.undo();
    history.redo();
    EXPECT_EQ(labelsOf(history.undoStack()), std::vector<std::string>{"Drive"});
    EXPECT_TRUE(history.redoStack().empty());
    EXPECT_TRUE(history.canUndo.get());
}

}  // namespace
}  // namespace fuzzmoor::test
