// The board area's commands on a session rig, without widgets: each command
// with and without an undo history (its label, whether it autosaves, its
// alert and log line, the edited board unchanged), the clamped selection,
// boardless rigs, a board add that cannot complete, the "Add Pedal" sheet's
// target, board switches and the faces' rebuild.
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/FuzzmoorError.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinFuzzmoor/RigLibrary/RigStore.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/Session/UndoCoordinator.h"
#include "BrellinFuzzmoorUI/Board/BoardCommands.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "tests/BrellinFuzzmoor/Support/SessionRig.h"
#include "tests/BrellinFuzzmoor/Support/TestPedalKinds.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace fuzzmoor::ui;
namespace fs = std::filesystem;

// Held as strings so that the expected labels, titles and log lines can be joined with +.
const std::string identity = IdentityTestPedal::typeName;
const std::string widener = WidenerTestPedal::typeName;

/// The commands on a rig of their own, the window's state a plain value and
/// every alert they raise kept in order.
struct CommandRig {
    // The lambdas handed to the commands keep this object's address, so a CommandRig must stay
    // where it was made and not be copied or moved. Without recording, the history is null, the
    // case in which the commands still have to act but leave no step.
    explicit CommandRig(bool recorded, BoardAttach attach = {})
        : undo(recorded ? std::make_shared<UndoCoordinator>(rig.fuzzmoor) : nullptr),
          commands({.fuzzmoor = rig.fuzzmoor,
                    .undo = undo,
                    .state = [this]() -> const MainWindowState& { return state; },
                    .changeState =
                        [this](const std::function<void(MainWindowState&)>& change) {
                            // The error is copied before the change so that its id can be compared
                            // after it. An alert counts as raised when there was none or its id is
                            // new; a change that leaves a standing alert alone isn't counted
                            // again.
                            const auto before = state.actionError;
                            change(state);
                            if (state.actionError && (!before || before->id != state.actionError->id))
                                alerts.push_back(*state.actionError);
                        },
                    .rebuild = {},
                    .attachBoard = std::move(attach)}) {}

    /// Boards of one identity pedal each, the last one selected.
    void addBoards(int count) {
        // Each append builds its board again, with its output stage.
        for (int i = 0; i < count; ++i) rig.fuzzmoor->appendPedal(PedalType(identity), rig.fuzzmoor->addBoard());
        // Meant for a rig without boards, where count - 1 is the last one; with a count of 0 the
        // selection would become -1.
        state.selectedBoardIndex->set(count - 1);
    }
    // An edit builds its board anew, so tests fetch the board again after a command instead of
    // holding on to an old pointer.
    std::shared_ptr<PedalBoard> board(int index) const { return rig.fuzzmoor->boards.get().at(std::size_t(index)); }
    // The temporary folder starts without the file, so its existence means that something has
    // saved since the rig was made. It can't tell one save from several.
    bool saved() const { return fs::exists(autosaveFile); }
    // Labels in stack order, the newest last; without a history the list is empty, so the same
    // comparison serves both kinds of rig.
    std::vector<std::string> undoLabels() const {
        std::vector<std::string> labels;
        if (undo)
            for (const UndoEntry& entry : undo->undoStack()) labels.push_back(entry.label());
        return labels;
    }
    // Keeps the lines of the window and of the session and drops the rest, so that other log
    // output can't upset the exact comparisons.
    std::vector<std::string> windowLog() const {
        std::vector<std::string> lines;
        for (const std::string& line : log.lines())
            if (line.starts_with("[FuzzmoorBuilderView]") || line.starts_with("[Fuzzmoor]")) lines.push_back(line);
        return lines;
    }

    // The order of these members matters. The folder and the file path come first, then the
    // autosave override and the log capture, so both are in place before the rig exists and are
    // still there while it is destroyed. The commands come last because they take the rig, the
    // history and the state.
    TempFolder folder;
    fs::path autosaveFile = folder / "autosave-rig.json";
    ScopedAutosaveURLOverride autosave{autosaveFile};
    LogCapture log;
    SessionRig rig;
    std::shared_ptr<UndoCoordinator> undo;
    MainWindowState state;
    std::vector<MainWindowState::ActionError> alerts;
    BoardCommands commands;
};

// The rule is first tested as a plain function and then through two commands, since a command has
// to clamp the selection itself and must not write the clamped value back.
TEST(BoardCommandsTest, TheEditedBoardIsTheSelectionClampedToTheBoards) {
    const struct {
        int boards;
        int selected;
        int safe;
    } cases[] = {{0, 0, 0}, {0, 3, 0}, {3, 5, 2}, {3, -1, 0}, {3, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.selected) + " of " + std::to_string(c.boards));
        EXPECT_EQ(safeBoardIndex(c.boards, c.selected), c.safe);
    }
    CommandRig r(false);
    r.addBoards(3);
    r.state.selectedBoardIndex->set(5);
    // The selection 5 is cut to 2, so the third board gets the pedal and has two.
    r.commands.appendPedal(identity);
    EXPECT_EQ(r.board(2)->pedals().size(), 2u) << "past the end: the last board";
    r.state.selectedBoardIndex->set(-1);
    r.commands.addRouting(RoutingAction::parallelSplit);
    // A parallel split adds a segment to the one a board of a single pedal has, so two segments
    // show which board was split.
    EXPECT_EQ(r.board(0)->orderedSegments().size(), 2u) << "below 0: the first board";
    EXPECT_EQ(r.state.selectedBoardIndex->get(), -1) << "the selection itself is left as it was";
}

// A table of commands, each run on a fresh rig with and without a history. A row says what is
// recorded, saved, alerted and logged; the loop at the end compares all four for each row, also
// where nothing is expected.
TEST(BoardCommandsTest, EachCommandIsOneLabelledStepSavedByItsRuleOrARefusalThatSaysWhy) {
    struct Case {
        std::string name;
        // Runs after the two boards are made and before the snapshot, so what it adds isn't taken
        // for an effect of the command.
        std::function<void(CommandRig&)> arrange;
        std::function<void(BoardCommands&)> act;
        std::optional<std::string> label;  // none: nothing recorded, the rig unchanged
        // Whether the command itself autosaves. In the rows below, adding and removing pedals
        // saves, while routing and refused commands don't.
        bool saves;
        std::string alertTitle;  // empty: no alert
        std::string alertMessage;
        std::string logLine;  // empty: none
        // Does nothing by default, so that a row whose label, alert and log say enough can leave
        // it out.
        std::function<void(const CommandRig&)> check = [](const CommandRig&) {};
    };
    // These arrangements go to the session directly and not through the commands, so they leave
    // neither an undo step nor an autosave file behind that would spoil the comparison.
    const auto onPreChain = [](CommandRig& r) { r.rig.fuzzmoor->appendPrePedal(PedalType(identity)); };
    const auto onPostChain = [](CommandRig& r) { r.rig.fuzzmoor->appendPostPedal(PedalType(identity)); };
    // The widening pedal makes board 1, the edited one, stereo; from then on a second widening or
    // a stereo split is refused, and a merge to mono is possible.
    const auto stereoEdited = [](CommandRig& r) { r.rig.fuzzmoor->appendPedal(PedalType(widener), r.board(1)); };
    // For width errors the alert has a text of its own, written for the player, while the log line
    // carries the error's own words. The two are therefore spelled out separately here.
    const std::string stereoText =
        "This board is already in stereo. Add a “Merge to Mono” before another stereo (widening) pedal such as "
        "Chorus, Rotary, or a Granulator.";
    const std::string monoText = "This board is already mono — there’s no stereo signal to merge.";
    // For other errors the alert and the log share the error's text, so one string serves both.
    const std::string unknownText = FuzzmoorError::unknownPedalType("No Such Pedal").what();
    // Position 7 on a chain that holds one pedal, as the arrangement for that row leaves it.
    const std::string staleText = FuzzmoorError::pedalIndexOutOfRange(7, 1).what();
    const std::vector<Case> cases{
        {"a pedal on the edited board", {}, [](BoardCommands& c) { c.appendPedal(identity); },
         "Add " + identity, true, "", "", "",
         [](const CommandRig& r) {
             // Board 1 is selected and starts with one pedal, so it has two afterwards, and board
             // 0 keeps its one.
             EXPECT_EQ(r.board(1)->pedals().size(), 2u);
             EXPECT_EQ(r.board(0)->pedals().size(), 1u);
         }},
        {"a pedal on the pre-board chain", {}, [](BoardCommands& c) { c.appendPrePedal(identity); },
         "Add " + identity + " (pre-board)", true, "", "", "",
         [](const CommandRig& r) { EXPECT_EQ(r.rig.fuzzmoor->preBoardStates.get().size(), 1u); }},
        {"a pedal on the post-board chain", {}, [](BoardCommands& c) { c.appendPostPedal(identity); },
         "Add " + identity + " (post-board)", true, "", "", "",
         [](const CommandRig& r) { EXPECT_EQ(r.rig.fuzzmoor->postBoardStates.get().size(), 1u); }},
        {"a pre-board pedal removed", onPreChain, [](BoardCommands& c) { c.removePrePedal(0); },
         "Remove pre-board pedal", true, "", "", "",
         [](const CommandRig& r) { EXPECT_TRUE(r.rig.fuzzmoor->preBoardStates.get().empty()); }},
        {"a post-board pedal removed", onPostChain, [](BoardCommands& c) { c.removePostPedal(0); },
         "Remove post-board pedal", true, "", "", "",
         [](const CommandRig& r) { EXPECT_TRUE(r.rig.fuzzmoor->postBoardStates.get().empty()); }},
        {"a parallel split", {}, [](BoardCommands& c) { c.addRouting(RoutingAction::parallelSplit); },
         "Add Parallel Split", false, "", "", "",
         [](const CommandRig& r) { EXPECT_EQ(r.board(1)->orderedSegments().size(), 2u); }},
        {"a parallel split on a stereo board", stereoEdited,
         [](BoardCommands& c) { c.addRouting(RoutingAction::parallelSplit); }, "Add Parallel Split", false, "", "",
         ""},
        {"a stereo split on a mono board", {}, [](BoardCommands& c) { c.addRouting(RoutingAction::stereoSplit); },
         "Add Stereo Split", false, "", "", "",
         [](const CommandRig& r) { EXPECT_EQ(r.board(1)->width(), 2); }},
        {"a merge to mono on a stereo board", stereoEdited,
         [](BoardCommands& c) { c.addRouting(RoutingAction::mergeToMono); }, "Add Merge to Mono", false, "", "", "",
         [](const CommandRig& r) { EXPECT_EQ(r.board(1)->width(), 1); }},
        {"a merge to mono on a mono board", {}, [](BoardCommands& c) { c.addRouting(RoutingAction::mergeToMono); },
         std::nullopt, false, "Couldn’t add routing", monoText,
         "[FuzzmoorBuilderView] routing mergeToMono failed: " +
             std::string(FuzzmoorError::cannotMergeMonoChain().what())},
        {"a stereo split on a stereo board", stereoEdited,
         [](BoardCommands& c) { c.addRouting(RoutingAction::stereoSplit); }, std::nullopt, false,
         "Couldn’t add routing", stereoText,
         "[FuzzmoorBuilderView] routing stereoSplit failed: " +
             std::string(FuzzmoorError::cannotSplitStereoChain().what())},
        {"a widening pedal on a stereo board", stereoEdited, [](BoardCommands& c) { c.appendPedal(widener); },
         std::nullopt, false, "Couldn’t add " + widener, stereoText,
         "[FuzzmoorBuilderView] appendPedal failed: " + std::string(FuzzmoorError::stereoWidthExceeded().what())},
        {"an unknown kind", {}, [](BoardCommands& c) { c.appendPedal("No Such Pedal"); }, std::nullopt, false,
         "Couldn’t add No Such Pedal", unknownText, "[FuzzmoorBuilderView] appendPedal failed: " + unknownText},
        {"an unknown kind for the post-board chain", {}, [](BoardCommands& c) { c.appendPostPedal("No Such Pedal"); },
         std::nullopt, false, "Couldn’t add No Such Pedal", unknownText,
         "[FuzzmoorBuilderView] appendPostPedal failed: " + unknownText},
        {"a pre-board position that is gone", onPreChain, [](BoardCommands& c) { c.removePrePedal(7); },
         std::nullopt, false, "Couldn’t remove pre-board pedal", staleText,
         "[FuzzmoorBuilderView] removePrePedal failed: " + staleText},
        {"the chain router, which no card offers", {},
         [](BoardCommands& c) { c.addRouting(RoutingAction::chainRouter); }, std::nullopt, false, "", "", ""},
    };
    // The history may change nothing but the recorded label: saving, alerts, log lines and the
    // effect on the rig have to be the same without it.
    for (const bool recorded : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + (recorded ? ", with an undo history" : ", without one"));
            // A new rig for each row, since the autosave file, the alerts and the undo stack would
            // otherwise carry over from the row before.
            CommandRig r(recorded);
            r.addBoards(2);
            r.state.selectedBoardIndex->set(1);
            if (c.arrange) c.arrange(r);
            const FuzzmoorState before = r.rig.fuzzmoor->captureState();
            // Building the boards and arranging may have logged lines of their own; just those of
            // the command are to be compared.
            r.log.clear();

            c.act(r.commands);

            // An exact list, so a command that recorded two steps, or one beside the expected
            // label, would fail as well.
            EXPECT_EQ(r.undoLabels(), recorded && c.label ? std::vector<std::string>{*c.label}
                                                           : std::vector<std::string>{});
            // A command without a label was refused or does nothing, and then the captured state
            // must be what it was before, with no half-done change left in it.
            if (!c.label) {
                EXPECT_EQ(r.rig.fuzzmoor->captureState(), before);
            }
            EXPECT_EQ(r.saved(), c.saves);
            EXPECT_EQ(r.state.selectedBoardIndex->get(), 1);
            using Alerts = std::vector<std::pair<std::string, std::string>>;
            // Reduced to title and message, because an alert also has an id, which the table can't
            // know in advance.
            Alerts alerts;
            for (const auto& alert : r.alerts) alerts.emplace_back(alert.title, alert.message);
            Alerts expected;
            if (!c.alertTitle.empty()) expected.emplace_back(c.alertTitle, c.alertMessage);
            EXPECT_EQ(alerts, expected);
            // Compared as a whole list, so a command that succeeds must not log under either
            // prefix.
            EXPECT_EQ(r.windowLog(), c.logLine.empty() ? std::vector<std::string>{}
                                                       : std::vector<std::string>{c.logLine});
            c.check(r);
        }
    }
}

// With no board to edit, the commands return quietly. Even a merge to mono, which on a mono board
// raises an alert, says nothing here.
TEST(BoardCommandsTest, BoardAddsAndRoutingOnARigWithoutBoardsDoNothingAndSayNothing) {
    CommandRig r(true);
    r.commands.appendPedal(identity);
    for (const RoutingAction action : {RoutingAction::stereoSplit, RoutingAction::parallelSplit,
                                       RoutingAction::mergeToMono, RoutingAction::chainRouter})
        r.commands.addRouting(action);
    EXPECT_TRUE(r.rig.fuzzmoor->boards.get().empty());
    EXPECT_TRUE(r.undoLabels().empty());
    EXPECT_TRUE(r.alerts.empty());
    EXPECT_TRUE(r.windowLog().empty());
    EXPECT_FALSE(r.saved());
}

TEST(BoardCommandsTest, AnAddedBoardIsSelectedAndSavedAndOneThatCannotBeCompletedIsTakenOutAgain) {
    CommandRig r(true);
    r.addBoards(3);
    r.state.selectedBoardIndex->set(0);
    // The new board is the fourth, so the selection moves from 0 to 3.
    r.commands.addBoard();
    ASSERT_EQ(r.rig.fuzzmoor->boards.get().size(), 4u);
    EXPECT_EQ(r.state.selectedBoardIndex->get(), 3);
    EXPECT_EQ(r.undoLabels(), std::vector<std::string>{"Add Board"});
    EXPECT_TRUE(r.saved());

    // This attach step is handed the new board and throws, which stands for an output stage that
    // can't be connected. The command then has to undo what it did so far: the board count, the
    // captured state and the selection must be as before, with no undo step and no save.
    CommandRig failing(true, [](Fuzzmoor&, const std::shared_ptr<PedalBoard>&) {
        throw std::runtime_error("no room for the output stage");
    });
    failing.addBoards(3);
    failing.state.selectedBoardIndex->set(1);
    const FuzzmoorState before = failing.rig.fuzzmoor->captureState();
    failing.commands.addBoard();
    EXPECT_EQ(failing.rig.fuzzmoor->boards.get().size(), 3u);
    // Comparing the whole state catches more than the count would, such as a change to one of the
    // three boards that were there.
    EXPECT_EQ(failing.rig.fuzzmoor->captureState(), before);
    EXPECT_EQ(failing.state.selectedBoardIndex->get(), 1);
    EXPECT_TRUE(failing.undoLabels().empty());
    EXPECT_FALSE(failing.saved());
    ASSERT_EQ(failing.alerts.size(), 1u);
    EXPECT_EQ(failing.alerts[0].title, "Couldn’t add board");
    // The exception's text reaches the alert unchanged, and the log line below ends with the same
    // words.
    EXPECT_EQ(failing.alerts[0].message, "no room for the output stage");
    EXPECT_EQ(failing.windowLog(),
              std::vector<std::string>{"[FuzzmoorBuilderView] addBoard failed: no room for the output stage"});
}

// The chain flags in the state carry the sheet's target from its opening to the pick. Picking and
// closing both clear them, so a later opening can't inherit an older target.
TEST(BoardCommandsTest, TheSheetAddsToTheChainItWasOpenedForAndRoutingAlwaysToTheEditedBoard) {
    CommandRig r(true);
    r.addBoards(2);
    r.state.selectedBoardIndex->set(0);
    // Set before the first of four openings and compared after the last closing.
    r.state.pedalFilter = PedalCategory::modulation;

    r.commands.openSheet(BoardChain::postBoard);
    EXPECT_TRUE(r.state.showPaletteSheet);
    EXPECT_TRUE(r.state.addToPostBoard);
    EXPECT_FALSE(r.state.addToPreBoard);
    // The pick doesn't name a chain; the post-board flag set by the opening decides, and the label
    // confirms it.
    r.commands.addPedalFromSheet(identity);
    EXPECT_EQ(r.rig.fuzzmoor->postBoardStates.get().size(), 1u);
    EXPECT_EQ(r.undoLabels().back(), "Add " + identity + " (post-board)");
    EXPECT_FALSE(r.state.showPaletteSheet || r.state.addToPreBoard || r.state.addToPostBoard);

    r.commands.openSheet(BoardChain::preBoard);
    EXPECT_TRUE(r.state.addToPreBoard);
    // Opened for the pre-board chain on purpose: routing belongs to a board, so the flag is
    // ignored and the split goes to board 0, the selected one.
    r.commands.routingFromSheet(RoutingAction::parallelSplit);
    EXPECT_TRUE(r.rig.fuzzmoor->preBoardStates.get().empty());
    EXPECT_EQ(r.board(0)->orderedSegments().size(), 2u) << "the edited board";
    EXPECT_EQ(r.undoLabels().back(), "Add Parallel Split");
    EXPECT_FALSE(r.state.showPaletteSheet || r.state.addToPreBoard || r.state.addToPostBoard);

    r.commands.openSheet(BoardChain::preBoard);
    // The refusal raises the one alert counted below; the earlier picks went through without any.
    r.commands.addPedalFromSheet("No Such Pedal");
    EXPECT_FALSE(r.state.showPaletteSheet || r.state.addToPreBoard) << "a refused pick closes the sheet too";
    EXPECT_EQ(r.alerts.size(), 1u);

    // Closing without a pick has to clear the same flags as a pick does.
    r.commands.openSheet(BoardChain::preBoard);
    r.commands.closeSheet();
    EXPECT_FALSE(r.state.showPaletteSheet || r.state.addToPreBoard || r.state.addToPostBoard);
    EXPECT_EQ(r.state.pedalFilter, PedalCategory::modulation) << "the filter outlives the sheet";
}

// Selecting and soloing go together in a switch, unlike the bar's editing index, which can move
// without a change to what is heard.
TEST(BoardCommandsTest, ASwitchSelectsAndSolosOverTheClampedCrossfadeAndRecordsNothing) {
    const struct {
        double crossfade;
        double used;
    } cases[] = {{0.3, 0.3}, {25.0, 10.0}, {-1.0, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.crossfade);
        CommandRig r(true);
        r.addBoards(3);
        r.state.selectedBoardIndex->set(0);
        r.state.crossfadeSeconds->set(c.crossfade);
        r.commands.switchToBoard(2);
        EXPECT_EQ(r.state.selectedBoardIndex->get(), 2);
        EXPECT_EQ(r.rig.fuzzmoor->activeBoardIndex.get(), std::optional<int>(2));
        // Read from the board that was switched to. A crossfade of 25 arrives there as 10 and one
        // of -1 as 0, while the state keeps the raw value.
        EXPECT_DOUBLE_EQ(r.board(2)->outputStageNodes().crossfadeTimeNode->value(), c.used);
        EXPECT_EQ(r.state.crossfadeSeconds->get(), c.crossfade) << "the state keeps its value";
        // One past the last of three boards, and one below the first. An edit would clamp such a
        // selection to a board that exists; a switch leaves it alone, as a clamped one would make
        // a board audible that wasn't asked for.
        r.commands.switchToBoard(3);
        r.commands.switchToBoard(-1);
        EXPECT_EQ(r.state.selectedBoardIndex->get(), 2) << "no such board: nothing";
        EXPECT_EQ(r.rig.fuzzmoor->activeBoardIndex.get(), std::optional<int>(2));
        EXPECT_TRUE(r.undoLabels().empty());
        EXPECT_FALSE(r.saved());
    }
}

// Boards and pedals are compared by pointer here: a new object means that it was rebuilt, the same
// object that it was left alone.
TEST(BoardCommandsTest, ARebuildRenewsOnlyThePedalsBoardOrChainAndAFailureKeepsTheOldAndSaysSo) {
    CommandRig r(true);
    r.addBoards(2);
    r.rig.fuzzmoor->appendPedal(PedalType(RebuildTestPedal::typeName), r.board(1));
    r.rig.fuzzmoor->appendPostPedal(PedalType(RebuildTestPedal::typeName));
    // Taken after the appends above, because appending to board 1 builds it anew and an earlier
    // pointer would already be out of date.
    const auto first = r.board(0);
    const auto second = r.board(1);

    EXPECT_TRUE(r.commands.rebuildPedal(second->pedals().back()));
    EXPECT_EQ(r.board(0), first) << "the other board untouched";
    EXPECT_NE(r.board(1), second) << "the pedal's board built anew";

    // This pedal belongs to no board, so its rebuild has to find and renew the post-board chain
    // instead.
    const auto chainPedal = r.rig.fuzzmoor->postBoardPedals().front();
    EXPECT_TRUE(r.commands.rebuildPedal(chainPedal));
    EXPECT_NE(r.rig.fuzzmoor->postBoardPedals().front(), chainPedal) << "a chain pedal's chain is built anew";
    // A rebuild follows a change that a pedal's face has made and is no edit of its own, hence no
    // undo step and no save.
    EXPECT_TRUE(r.undoLabels().empty());
    EXPECT_FALSE(r.saved());

    // Appended while still disarmed, since appending builds the board too and has to succeed
    // first.
    r.rig.fuzzmoor->appendPedal(PedalType(ArmedThrowingTestPedal::typeName), r.board(1));
    const auto kept = r.board(1);
    ArmedThrowingTestPedal::arm(true);
    r.log.clear();
    const bool rebuilt = r.commands.rebuildPedal(kept->pedals().back());
    // Disarmed right after the call and before the checks, because the switch is static and would
    // make later builds with this pedal throw, in other tests too.
    ArmedThrowingTestPedal::arm(false);
    EXPECT_FALSE(rebuilt) << "the face hears of the failure";
    EXPECT_EQ(r.board(1), kept) << "the old board stays";
    // The line comes from the session and not from the window's commands, as its prefix shows. The
    // player gets no alert; the failure reaches the caller through the returned false.
    EXPECT_EQ(r.windowLog(), std::vector<std::string>{std::string("[Fuzzmoor] board rebuild after model change failed: "
                                                                  "Synthesizer.rebuildGraph() failed: ") +
                                                      ArmedThrowingTestPedal::message});
    EXPECT_TRUE(r.alerts.empty());
}

}  // namespace
}  // namespace fuzzmoor::test
