// The flow editor's edits on a real coordinator: the runner's board lookup,
// undo entries and log lines, the remove and split commands, and drops
// decided from their payloads, refusals reported as refusals.
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/FuzzmoorError.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/Session/UndoCoordinator.h"
#include "BrellinFuzzmoorUI/Board/FlowDrop.h"
#include "BrellinFuzzmoorUI/Board/FlowEdits.h"
#include "tests/BrellinFuzzmoor/Support/BoardLetters.h"
#include "tests/BrellinFuzzmoor/Support/SessionRig.h"
#include "tests/BrellinFuzzmoor/Support/TestPedalKinds.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fuzzmoor::ui {
namespace {

using test::Layout;
using Board = std::shared_ptr<PedalBoard>;

/// One board built from a layout, with its history and the log read.
struct EditRig {
    // The members are ready before this body runs, so the log capture is already in place while
    // the board is built.
    explicit EditRig(const Layout& layout) { test::buildBoard(session, letters, layout); }

    // Holds a plain pointer to this rig's history, so a target must not outlive the rig. The board
    // index is not checked here, which lets tests ask for boards that do not exist.
    FlowTarget target(int boardIndex = 0) { return {session.fuzzmoor, boardIndex, &undo}; }
    // Reads the first board back in the notation it was built from. A pedal added by the edit
    // under test shows up as "new".
    Layout layout() { return letters.layout(*session.fuzzmoor->boards.get().front()); }
    // Gives the labels oldest first, in the order the edits were made.
    std::vector<std::string> labels() const {
        std::vector<std::string> out;
        for (const UndoEntry& entry : undo.undoStack()) out.push_back(entry.label());
        return out;
    }

    // Declared first because the history below is constructed from its session.
    test::SessionRig session;
    test::Letters letters;
    UndoCoordinator undo{session.fuzzmoor};
    test::LogCapture log;
};

TEST(FlowEditsTest, TheRunnerFindsTheBoardRecordsChangesOnlyAndLogsFailuresOnce) {
    struct Case {
        std::string name;
        int boardIndex;
        bool withUndo;
        FlowEdit edit;
        bool result;
        Layout after;
        std::vector<std::string> labels;
        std::vector<std::string> log;
    };
    const PedalType identity{test::IdentityTestPedal::typeName};
    const FlowEdit append = [&](Fuzzmoor& f, const Board& b) { f.appendPedal(identity, b); };
    // Gap 1 lies right behind pedal 0, so on this one-pedal board the move leaves the order as it
    // was. The runner still reports success but records no entry.
    const FlowEdit noChange = [](Fuzzmoor& f, const Board& b) { f.movePedal(0, 1, b); };
    // The board holds one pedal, so index 5 is refused. The expected log line is built from the
    // same error with 5 and 1, which keeps the test free of the message's wording.
    const FlowEdit failing = [](Fuzzmoor& f, const Board& b) { f.removePedal(5, b); };
    const std::vector<Case> cases = {
        {"before the first board", -1, true, append, false, {"A"}, {}, {}},
        {"past the last board", 1, true, append, false, {"A"}, {}, {}},
        {"recorded under its label", 0, true, append, true, {"A", "new"}, {"Label"}, {}},
        {"without a history it still happens", 0, false, append, true, {"A", "new"}, {}, {}},
        {"nothing changed, nothing recorded", 0, true, noChange, true, {"A"}, {}, {}},
        {"a refused edit logs one line", 0, true, failing, false, {"A"}, {},
         {"[Prefix] " + std::string(FuzzmoorError::pedalIndexOutOfRange(5, 1).what())}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditRig rig({"A"});
        int calls = 0;
        FlowTarget target = rig.target(c.boardIndex);
        // Without a history the edit must still run and succeed; there is just no entry to find.
        if (!c.withUndo) target.undo = nullptr;
        // Fetched before the run, because the callback has to be given this very board and not an
        // equal copy.
        const Board shown = rig.session.fuzzmoor->boards.get().front();
        const bool result = runFlowEdit(target, "Label", "[Prefix] ", [&](Fuzzmoor& f, const Board& b) {
            ++calls;
            EXPECT_EQ(b, shown);
            c.edit(f, b);
        });
        EXPECT_EQ(result, c.result);
        // The callback runs once when the board exists, even if the edit then fails, and not at
        // all for the indexes -1 and 1. A retry after a failure would show here.
        EXPECT_EQ(calls, c.boardIndex == 0 ? 1 : 0);
        EXPECT_EQ(rig.layout(), c.after);
        EXPECT_EQ(rig.labels(), c.labels);
        EXPECT_EQ(rig.log.lines(), c.log);
    }
}

TEST(FlowEditsTest, RemoveAndSplitCommandsEditOnlyWhatTheyName) {
    struct Case {
        std::string name;
        Layout before;
        std::function<bool(const FlowTarget&)> command;
        Layout after;
        std::vector<std::string> labels;
    };
    // Two ways of counting meet in these rows. A main pedal's index skips sections, so main pedal
    // 1 of A, parallel, D is D. A section or lane index counts pedals and sections alike, so the
    // parallel there is 1. Merging drops the unzip along with B and C in its lanes but leaves the
    // merge point behind it alone.
    const std::vector<Case> cases = {
        {"remove a main pedal", {"A", "parallel(B|C)", "D"},
         [](const FlowTarget& t) { return removeFlowPedal(t, PedalLane::main(), 1); }, {"A", "parallel(B|C)"},
         {"Remove Pedal"}},
        {"remove a lane pedal", {"A", "parallel(B,C|D)"},
         [](const FlowTarget& t) { return removeFlowPedal(t, PedalLane::left(1), 1); }, {"A", "parallel(B|D)"},
         {"Remove Pedal"}},
        {"remove a section with its lane pedals", {"A", "parallel(B|C)", "D"},
         [](const FlowTarget& t) { return removeFlowSection(t, 1); }, {"A", "D"}, {"Remove Section"}},
        {"remove a merge point", {"W", "merge", "A"}, [](const FlowTarget& t) { return removeFlowSection(t, 1); },
         {"W", "A"}, {"Remove Section"}},
        {"split behind a widener", {"W", "A"}, [](const FlowTarget& t) { return chooseFlowSplit(t, 0, true); },
         {"W", "unzip(|)", "A"}, {"Split L/R"}},
        {"split where an unzip follows already", {"W", "unzip(B|)"},
         [](const FlowTarget& t) { return chooseFlowSplit(t, 0, true); }, {"W", "unzip(B|)"}, {}},
        {"merge removes only the unzip behind", {"W", "unzip(B|C)", "merge", "A"},
         [](const FlowTarget& t) { return chooseFlowSplit(t, 0, false); }, {"W", "merge", "A"}, {"Merge L/R"}},
        {"stereo flow where no unzip follows", {"W", "A"}, [](const FlowTarget& t) { return chooseFlowSplit(t, 0, false); },
         {"W", "A"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditRig rig(c.before);
        // Asking for the state the board already has counts as success too; those rows expect true
        // with no label.
        EXPECT_TRUE(c.command(rig.target()));
        EXPECT_EQ(rig.layout(), c.after);
        EXPECT_EQ(rig.labels(), c.labels);
        EXPECT_TRUE(rig.log.lines().empty());
        // Rows without a label have no entry to undo. For the rest a single undo must restore the
        // whole layout, including the pedals that went with a removed section.
        if (!c.labels.empty()) {
            rig.undo.undo();
            EXPECT_EQ(rig.layout(), c.before);
        }
    }
}

// The split state is true for the widener at 0, which has the unzip directly behind it, and false
// at 1.
TEST(FlowEditsTest, TheSplitStateFollowsTheBoardAndAMissingBoardIsSilent) {
    EditRig rig({"W", "unzip(|)", "A"});
    EXPECT_TRUE(flowSplitState(rig.target(), 0));
    EXPECT_FALSE(flowSplitState(rig.target(), 1));
    EXPECT_FALSE(flowSplitState(rig.target(3), 0));
    // A board that is not there gives false without a log line, unlike a refused edit on a real
    // board, which logs one.
    EXPECT_FALSE(chooseFlowSplit(rig.target(3), 0, false));
    EXPECT_FALSE(removeFlowSection(rig.target(-1), 1));
    EXPECT_EQ(rig.layout(), (Layout{"W", "unzip(|)", "A"}));
    EXPECT_TRUE(rig.log.lines().empty());
}

TEST(FlowEditsTest, DropsLandWhereTheCardStoodAndRefusalsReportRefused) {
    struct Case {
        std::string name;
        Layout before;
        FlowDropTarget target;
        std::string text;
        bool accepted;
        Layout after;
        std::vector<std::string> labels;
        // Start of the one log line expected; empty means the log must stay empty.
        std::string logPrefix;
    };
    const std::string add = std::string("add:") + test::IdentityTestPedal::typeName;
    const std::string addLabel = std::string("Add ") + test::IdentityTestPedal::typeName;
    const Layout four = {"P0", "P1", "P2", "P3"};
    // "0 onto 2" takes P0 out and puts it behind P2, so it ends at index 2 where that card stood.
    // Main card 0 of a board that opens with a section is the first pedal, A, so the new one goes
    // between the two. A stale index or an unknown kind, even the empty name, passes the decision
    // and fails in the edit, which logs; a malformed text is refused before an edit starts, so
    // nothing is logged. Dropping a card on itself is accepted yet leaves no entry.
    const std::vector<Case> cases = {
        {"0 onto 2", four, FlowDropTarget::mainCard(2), "movemain:0", true, {"P1", "P2", "P0", "P3"}, {"Move Pedal"}, ""},
        {"3 onto 1", four, FlowDropTarget::mainCard(1), "movemain:3", true, {"P0", "P3", "P1", "P2"}, {"Move Pedal"}, ""},
        {"onto itself", four, FlowDropTarget::mainCard(1), "movemain:1", true, four, {}, ""},
        {"add on main card 0 keeps the sections in front", {"parallel(|)", "A"}, FlowDropTarget::mainCard(0), add, true,
         {"parallel(|)", "new", "A"}, {addLabel}, ""},
        {"add on an empty lane's row", {"W", "unzip(|)"}, FlowDropTarget::laneRow(PedalLane::right(1)), add, true,
         {"W", "unzip(|new)"}, {addLabel}, ""},
        {"add on the lane card at 1", {"parallel(A,B|)"}, FlowDropTarget::laneCard(PedalLane::left(0), 1), add, true,
         {"parallel(A,new,B|)"}, {addLabel}, ""},
        {"a lane pedal onto a main card goes to the main chain's end", {"A", "B", "parallel(C|)"},
         FlowDropTarget::mainCard(0), "movebranch:2:L:0", true, {"A", "B", "C", "parallel(|)"}, {"Move Pedal"}, ""},
        {"a main pedal onto a lane card goes to the lane's end", {"A", "parallel(B,C|)"},
         FlowDropTarget::laneCard(PedalLane::left(1), 0), "movemain:0", true, {"parallel(B,C,A|)"}, {"Move Pedal"}, ""},
        {"a lane card's own pedal within the lane", {"parallel(A,B,C|)"}, FlowDropTarget::laneCard(PedalLane::left(0), 2),
         "movebranch:0:L:0", true, {"parallel(B,C,A|)"}, {"Move Pedal"}, ""},
        {"a stale main index", four, FlowDropTarget::mainCard(1), "movemain:7", false, four, {},
         "[BoardFlowView] movePedal(main) failed: "},
        {"an unknown kind", four, FlowDropTarget::mainCard(1), "add:", false, four, {},
         "[BoardFlowView] insertPedal failed: "},
        {"an unknown kind on a row", {"parallel(|)"}, FlowDropTarget::laneRow(PedalLane::left(0)), "add:Nope", false,
         {"parallel(|)"}, {}, "[BoardFlowView] appendPedal failed: "},
        {"a stale lane across", {"A", "parallel(|)"}, FlowDropTarget::mainCard(0), "movebranch:1:L:4", false,
         {"A", "parallel(|)"}, {}, "[BoardFlowView] cross-lane move failed: "},
        {"a malformed branch text", four, FlowDropTarget::mainCard(1), "movebranch::L:1", false, four, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditRig rig(c.before);
        // Counted on the board just built, so a lane target is judged against its real number of
        // segments.
        const int segments = static_cast<int>(rig.session.fuzzmoor->boards.get().front()->orderedSegments().size());
        const FlowDropDecision decision =
            decideDrop(c.target, parseFlowPayload(c.text), FlowDragSource::thisEditor, segments);
        // The decision and the edit are run apart here, as two steps: what decideDrop lets through
        // can still be turned down by the board, and both refusals must come back as false.
        EXPECT_EQ(runFlowDrop(rig.target(), decision), c.accepted);
        EXPECT_EQ(rig.layout(), c.after);
        EXPECT_EQ(rig.labels(), c.labels);
        if (c.logPrefix.empty()) {
            EXPECT_TRUE(rig.log.lines().empty());
        } else {
            // Guards the front() below. It is a fatal check, so a wrong line count ends the whole
            // test and the later cases do not run.
            ASSERT_EQ(rig.log.lines().size(), 1u);
            // Only the prefix is compared, because the rest of the line is the error's own text
            // and differs from case to case.
            EXPECT_TRUE(rig.log.lines().front().starts_with(c.logPrefix)) << rig.log.lines().front();
        }
    }
}

}  // namespace
}  // namespace fuzzmoor::ui
