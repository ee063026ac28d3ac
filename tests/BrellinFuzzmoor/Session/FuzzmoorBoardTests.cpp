// Boards in the session: adding, completing, removing and moving them, the
// solo board and its crossfades, and the rig-level controls on their output
// stages and input taps. Node values are read as the audio thread will get
// them; the order of writes is recorded through the nodes' own notifications.
#include "BrellinFuzzmoor/Board/BoardOutputMaster.h"
#include "BrellinFuzzmoor/Board/ChainRouter.h"
#include "BrellinFuzzmoor/Board/FeedPassThrough.h"
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Board/TestLoopTap.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/State/BoardCapture.h"
#include "BrellinSynth/Buses/BusAllocator.h"
#include "BrellinSynth/Buses/BusAllocatorError.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "tests/BrellinFuzzmoor/Support/BusShortage.h"
#include "tests/BrellinFuzzmoor/Support/NodeOrder.h"
#include "tests/BrellinFuzzmoor/Support/SessionRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using Board = std::shared_ptr<PedalBoard>;
using Nodes = PedalBoard::OutputStageNodes;

// The session itself keeps the board, so a caller may drop the result. The one identity pedal
// gives the board content before it is finalized. Finalizing is what brings up the output stage,
// so a board from a bare addBoard() is not ready for the node readers below.
Board completeBoard(Fuzzmoor& fuzzmoor) {
    Board board = fuzzmoor.addBoard();
    board->add(std::make_shared<IdentityTestPedal>());
    fuzzmoor.finalizeBoard(board);
    return board;
}

// Both readers go through outputStageNodes(), so the board must have been finalized first.
double selectGain(const Board& board) { return board->outputStageNodes().selectGainNode->value(); }
double crossfade(const Board& board) { return board->outputStageNodes().crossfadeTimeNode->value(); }

// The gains come out in the order of the given vector. Pass boards in creation order to follow
// them by identity, or the session's own list to check them by position.
std::vector<double> selectGains(const std::vector<Board>& boards) {
    std::vector<double> gains;
    for (const auto& board : boards) gains.push_back(selectGain(board));
    return gains;
}

TEST(FuzzmoorBoardTest, BoardsAreLabelledByCountAndEveryTapGoesRightAfterTheOneFeedWriter) {
    SessionRig rig;
    Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
    const Board first = fuzzmoor.addBoard();
    const Board second = fuzzmoor.addBoard();
    EXPECT_EQ(first->label(), "Board 1");
    EXPECT_EQ(second->label(), "Board 2");

    const auto& graph = fuzzmoor.sessionGraph();
    ASSERT_NE(graph.feedWriter, nullptr);
    // Each new tap is put directly behind the feed writer, so the second board's tap stands before
    // the first's. The taps read the feed bus, and therefore the writer has to run before them in
    // the block.
    EXPECT_EQ(mainGroupOrder(rig.engine()),
              (std::vector<const void*>{graph.globalTestSource.get(), graph.feedWriter.get(),
                                        second->headInputNode().get(), first->headInputNode().get()}));
    const auto tap = std::dynamic_pointer_cast<TestLoopTap>(first->headInputNode());
    ASSERT_NE(tap, nullptr);
    EXPECT_EQ(tap->inputBusIndex(), static_cast<int>(graph.feedBus->index));
    EXPECT_EQ(tap->outputBusIndex(), static_cast<int>(first->headBus().index));

    // One board is left after the removal, so the next label is built from 1 + 1. Labels can
    // therefore repeat: the surviving board is already called "Board 2", and code must not use a
    // label to identify a board.
    fuzzmoor.removeBoard(first);
    EXPECT_EQ(fuzzmoor.addBoard()->label(), "Board 2");
}

TEST(FuzzmoorBoardTest, AFailedAddAppendsNothingAndKeepsTheFeedItBuilt) {
    SessionRig rig;
    Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
    {
        // The shortage lasts only for this inner block, because the add further down needs a free
        // head bus. Two buses let the shared feed be built, and the third request is the one that
        // throws.
        BusShortage shortage(rig.engine().busAllocator(), 2);  // the test bus and the feed bus, no head bus
        EXPECT_THROW(fuzzmoor.addBoard(), brellin::BusAllocatorError);
    }
    // The throw comes after the feed is built but before the board enters the list, so observers
    // of the list never meet a half-made board.
    EXPECT_TRUE(fuzzmoor.boards.get().empty());
    const auto writer = fuzzmoor.sessionGraph().feedWriter;
    ASSERT_NE(writer, nullptr);

    const Board board = fuzzmoor.addBoard();
    // The retry must find the writer from the failed attempt and use it again. A second writer
    // would also show up as an extra node in the order below.
    EXPECT_EQ(fuzzmoor.sessionGraph().feedWriter, writer);
    EXPECT_EQ(mainGroupOrder(rig.engine()),
              (std::vector<const void*>{fuzzmoor.sessionGraph().globalTestSource.get(), writer.get(),
                                        board->headInputNode().get()}));
}

TEST(FuzzmoorBoardTest, SwitchingWritesTheCrossfadeFirstAndTheSoloBoardFollowsMovesAndRemovals) {
    struct Case {
        std::string name;
        std::function<void(Fuzzmoor&, const std::vector<Board>&)> act;
        // Position of the solo board in the session's current order, or nullopt when no board is
        // solo.
        std::optional<int> active;
        std::vector<double> gains;  // of the three boards, in creation order, those still there
    };
    // Gains are listed by creation, the active index by current position, so moving the solo board
    // changes only the index. Targets out of range are clamped: -1 means the front, and 10 turns
    // b0, b1, b2 into b1, b2, b0, which puts the solo board at 0. Removing the solo board leaves
    // the other two silent instead of bringing them back. Any setBoardAudible() call ends the solo
    // state, even when the gain it asks for is already set.
    const std::vector<Case> cases{
        {"solo the second", [](Fuzzmoor&, const std::vector<Board>&) {}, 1, {0, 1, 0}},
        {"move the solo board first",
         [](Fuzzmoor& f, const std::vector<Board>& b) { f.moveBoard(b[1], 0); }, 0, {0, 1, 0}},
        {"move it to -1", [](Fuzzmoor& f, const std::vector<Board>& b) { f.moveBoard(b[1], -1); }, 0, {0, 1, 0}},
        {"move another board past the end",
         [](Fuzzmoor& f, const std::vector<Board>& b) { f.moveBoard(b[0], 10); }, 0, {0, 1, 0}},
        {"remove the first board", [](Fuzzmoor& f, const std::vector<Board>& b) { f.removeBoard(b[0]); }, 0, {1, 0}},
        {"remove the solo board", [](Fuzzmoor& f, const std::vector<Board>& b) { f.removeBoard(b[1]); },
         std::nullopt, {0, 0}},
        {"select all", [](Fuzzmoor& f, const std::vector<Board>&) { f.selectAllBoards(0.25); }, std::nullopt,
         {1, 1, 1}},
        {"switch the solo board on again",
         [](Fuzzmoor& f, const std::vector<Board>& b) { f.setBoardAudible(b[1], true, 0.25); }, std::nullopt,
         {0, 1, 0}},
        {"switch another board on", [](Fuzzmoor& f, const std::vector<Board>& b) { f.setBoardAudible(b[2], true, 0.25); },
         std::nullopt, {0, 1, 1}},
    };
    // Each case gets a new rig, so every action starts from the same state: three boards with the
    // second one solo.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig rig;
        Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
        const std::vector<Board> boards{completeBoard(fuzzmoor), completeBoard(fuzzmoor), completeBoard(fuzzmoor)};

        // The log is declared before the subscriptions that write to it, so it outlives them. They
        // are made once the boards are complete, which keeps the writes of finalizing out of the
        // log.
        std::vector<std::string> writes;
        std::vector<platform::Subscription> tokens;
        for (std::size_t i = 0; i < boards.size(); ++i) {
            const Nodes& nodes = boards[i]->outputStageNodes();
            // The index is captured by value because the loop variable changes, while the log is
            // shared by reference.
            tokens.push_back(nodes.crossfadeTimeNode->subscribe(
                [&writes, i](const double&) { writes.push_back("crossfade " + std::to_string(i)); }));
            tokens.push_back(nodes.selectGainNode->subscribe(
                [&writes, i](const double&) { writes.push_back("gain " + std::to_string(i)); }));
        }
        // All three boards start at gain 1, so soloing the second moves only the gains of boards 0
        // and 2. Board 1 stays at 1, and the expected log has "crossfade 1" but no "gain 1".
        fuzzmoor.selectBoard(boards[1], 0.5);
        // Every stage takes the new time before its gain changes.
        EXPECT_EQ(writes, (std::vector<std::string>{"crossfade 0", "gain 0", "crossfade 1", "crossfade 2", "gain 2"}));
        for (const auto& board : boards) EXPECT_EQ(crossfade(board), 0.5);

        c.act(fuzzmoor, boards);
        EXPECT_EQ(fuzzmoor.activeBoardIndex.get(), c.active);
        std::vector<Board> present;
        const auto live = fuzzmoor.boards.get();
        for (const auto& board : boards)
            if (std::find(live.begin(), live.end(), board) != live.end()) present.push_back(board);
        // A removed board is left out of the comparison, so the two removal cases expect two gains
        // instead of three.
        EXPECT_EQ(selectGains(present), c.gains);
        // The index has to lead back to the same board object, wherever the action has moved it.
        if (c.active) {
            EXPECT_EQ(fuzzmoor.boards.get()[static_cast<std::size_t>(*c.active)], boards[1]);
        }
    }
}

TEST(FuzzmoorBoardTest, OperationsOnABoardOutsideTheSessionChangeNothing) {
    SessionRig rig;
    Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
    const std::vector<Board> boards{completeBoard(fuzzmoor), completeBoard(fuzzmoor)};
    // This sets a baseline that differs from what the calls below ask for: a crossfade of 0.5
    // against their 1.0, and a solo board at index 1. A call that wrongly took effect would show.
    fuzzmoor.selectBoard(boards[1], 0.5);
    // It shares the rig's engine but never goes through addBoard(), so the session does not know
    // it.
    auto stranger = std::make_shared<PedalBoard>(rig.sharedEngine(), nullptr);

    fuzzmoor.selectBoard(stranger, 1.0);
    fuzzmoor.setBoardAudible(stranger, true, 1.0);
    fuzzmoor.moveBoard(stranger, 0);
    fuzzmoor.removeBoard(stranger);
    fuzzmoor.setBoardBypassed(stranger, true);
    EXPECT_EQ(fuzzmoor.activeBoardIndex.get(), 1);
    EXPECT_EQ(fuzzmoor.boards.get(), boards);
    EXPECT_EQ(selectGains(boards), (std::vector<double>{0.0, 1.0}));
    EXPECT_EQ(crossfade(boards[0]), 0.5);
    EXPECT_TRUE(fuzzmoor.bypassedBoards.get().empty());
    // The session ignored the removal, so nobody else tears this board down.
    stranger->teardown();
}

TEST(FuzzmoorBoardTest, ACompletedBoardTakesTheSoloTheRigStateAndItsOwnBypass) {
    SessionRig rig;
    Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
    const Board first = completeBoard(fuzzmoor);
    // The solo is set before the second board exists, so that board has to pick up gain 0 while it
    // is being finalized.
    fuzzmoor.selectBoard(first, 0.1);
    fuzzmoor.setRigBypassed(true);
    fuzzmoor.setRigVolume(0.25);
    fuzzmoor.setRigMuted(true);

    // Bypassed before its output stage exists: the stage comes up bypassed.
    const Board second = fuzzmoor.addBoard();
    // The session holds the bypass for the board until finalizing creates a node to write it to.
    fuzzmoor.setBoardBypassed(second, true);
    fuzzmoor.finalizeBoard(second);
    const Nodes& nodes = second->outputStageNodes();
    EXPECT_EQ(nodes.selectGainNode->value(), 0.0);
    EXPECT_EQ(nodes.rigBypassNode->value(), 1.0);
    EXPECT_EQ(nodes.rigVolumeNode->value(), 0.25);
    EXPECT_EQ(nodes.rigMuteNode->value(), 1.0);
    EXPECT_EQ(nodes.boardBypassNode->value(), 1.0);
    // The board's own master gain stays at 0.8 although the rig volume is 0.25, since the two are
    // separate nodes. The crossfade is likewise the stage's starting 0.02, not the 0.1 passed to
    // selectBoard() before this board was made.
    EXPECT_EQ(nodes.masterGainNode->value(), 0.8);
    EXPECT_EQ(nodes.crossfadeTimeNode->value(), 0.02);
    // Output masters are listed in the order they were made, newest last.
    EXPECT_EQ(fuzzmoor.sessionGraph().outputMasters.back(), second->outputMaster());

    // After select-all a new board starts audible, and rig bypass off writes nothing.
    fuzzmoor.selectAllBoards(0.1);
    fuzzmoor.setRigBypassed(false);
    const Board third = completeBoard(fuzzmoor);
    EXPECT_EQ(selectGain(third), 1.0);
    EXPECT_EQ(third->outputStageNodes().rigBypassNode->value(), 0.0);
    // The second board's bypass belongs to that board alone and must not pass to a later one.
    EXPECT_EQ(third->outputStageNodes().boardBypassNode->value(), 0.0);
}

TEST(FuzzmoorBoardTest, RebuildingTheSoloBoardKeepsItSoloAndAudible) {
    SessionRig rig;
    Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
    const std::vector<Board> boards{completeBoard(fuzzmoor), completeBoard(fuzzmoor), completeBoard(fuzzmoor)};
    fuzzmoor.selectBoard(boards[1], 0.05);

    // The rebuild returns a new object that takes over the old one's place and id. Holders of the
    // old pointer must switch to the returned one.
    const Board rebuilt = fuzzmoor.rebuildBoard(boards[1], captureState(*boards[1]));
    EXPECT_EQ(fuzzmoor.boards.get(), (std::vector<Board>{boards[0], rebuilt, boards[2]}));
    EXPECT_EQ(rebuilt->id(), boards[1]->id());
    EXPECT_EQ(fuzzmoor.activeBoardIndex.get(), 1);
    // The gains are read from the session's list because boards[1] still points to the replaced
    // board.
    EXPECT_EQ(selectGains(fuzzmoor.boards.get()), (std::vector<double>{0.0, 1.0, 0.0}));
}

TEST(FuzzmoorBoardTest, RigVolumeClampsIgnoresNaNAndReachesEveryBoard) {
    SessionRig rig;
    Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
    const std::vector<Board> boards{completeBoard(fuzzmoor), completeBoard(fuzzmoor)};
    struct Case {
        double asked;
        double stored;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The order matters for the last case: 0.5 is stored just before NaN, so an ignored NaN leaves
    // 0.5, while one clamped to either end would give 0 or 1. The infinities clamp like other
    // values out of range.
    for (const Case& c : {Case{-0.5, 0.0}, Case{1.7, 1.0}, Case{0.25, 0.25}, Case{inf, 1.0}, Case{-inf, 0.0},
                          Case{0.5, 0.5}, Case{std::nan(""), 0.5}}) {
        fuzzmoor.setRigVolume(c.asked);
        EXPECT_EQ(fuzzmoor.rigVolume.get(), c.stored) << c.asked;
        for (const auto& board : boards) EXPECT_EQ(board->outputStageNodes().rigVolumeNode->value(), c.stored) << c.asked;
    }
}

TEST(FuzzmoorBoardTest, MuteAndBypassTogglesRestoreEveryNodeAndSettingTheSameValueRewritesSilently) {
    SessionRig rig;
    Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
    const std::vector<Board> boards{completeBoard(fuzzmoor), completeBoard(fuzzmoor)};
    struct Control {
        std::string name;
        std::function<void()> toggle;
        std::function<bool()> flag;
        // A pointer to member names the stage node a control drives, so one loop can check both
        // controls on each board.
        std::shared_ptr<brellin::UIParamNode> Nodes::*node;
    };
    const std::vector<Control> controls{
        {"rig mute", [&] { fuzzmoor.toggleRigMuted(); }, [&] { return fuzzmoor.rigMuted.get(); }, &Nodes::rigMuteNode},
        {"rig bypass", [&] { fuzzmoor.toggleRigBypassed(); }, [&] { return fuzzmoor.rigBypassed.get(); },
         &Nodes::rigBypassNode},
    };
    for (const Control& control : controls) {
        control.toggle();
        EXPECT_TRUE(control.flag()) << control.name;
        for (const auto& board : boards) EXPECT_EQ((board->outputStageNodes().*control.node)->value(), 1.0);
        control.toggle();
        EXPECT_FALSE(control.flag()) << control.name;
        for (const auto& board : boards) EXPECT_EQ((board->outputStageNodes().*control.node)->value(), 0.0);
    }

    int told = 0;
    // Subscribing after the toggles keeps their notifications out of the count.
    const auto token = fuzzmoor.rigMuted.subscribe([&told](const bool&) { ++told; });
    // The node is pushed out of step with the flag, which is still false. Setting false again must
    // bring the node from 1 back to 0 without telling observers, because the flag itself did not
    // change.
    boards[0]->outputStageNodes().rigMuteNode->update(1.0);
    fuzzmoor.setRigMuted(false);
    EXPECT_EQ(boards[0]->outputStageNodes().rigMuteNode->value(), 0.0);
    EXPECT_EQ(told, 0);
}

TEST(FuzzmoorBoardTest, InputMuteReachesEveryTapAndOnAStoppedEngineItsStartingValue) {
    SessionRig rig;
    Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
    const Board first = completeBoard(fuzzmoor);
    // The cast is used without a null check, so it relies on the head node being a
    // MutablePassThrough.
    auto muteNode = [](const Board& board) {
        return std::dynamic_pointer_cast<MutablePassThrough>(board->headInputNode())->inputMuteNode();
    };

    fuzzmoor.setInputMuted(true);
    const Board second = completeBoard(fuzzmoor);  // made while muted
    for (const auto& board : {first, second}) {
        EXPECT_EQ(muteNode(board)->value(), 1.0);
        // The previous output is where the node's ramp starts. With the engine stopped it has to
        // move along with the value, or the first block would fade from a stale setting.
        EXPECT_EQ(muteNode(board)->previousOutputValue(), 1.0);
    }
    fuzzmoor.toggleInputMuted();
    EXPECT_FALSE(fuzzmoor.inputMuted.get());
    for (const auto& board : {first, second}) {
        EXPECT_EQ(muteNode(board)->value(), 0.0);
        EXPECT_EQ(muteNode(board)->previousOutputValue(), 0.0) << "starts unmuted without a fade-in";
    }
}

TEST(FuzzmoorBoardTest, BoardBypassIsKeptByIdentityAndLostByARebuild) {
    SessionRig rig;
    Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
    const Board board = completeBoard(fuzzmoor);
    fuzzmoor.setBoardBypassed(board, true);
    EXPECT_TRUE(fuzzmoor.isBoardBypassed(board));
    EXPECT_EQ(board->outputStageNodes().boardBypassNode->value(), 1.0);

    // The rebuilt board keeps its id but is a new object, and bypass follows the object. The old
    // entry goes too, leaving the set empty.
    const Board rebuilt = fuzzmoor.rebuildBoard(board, captureState(*board));
    EXPECT_FALSE(fuzzmoor.isBoardBypassed(rebuilt));
    EXPECT_TRUE(fuzzmoor.bypassedBoards.get().empty());
    EXPECT_EQ(rebuilt->outputStageNodes().boardBypassNode->value(), 0.0);
}

TEST(FuzzmoorBoardTest, RigControlsLeaveTheRoutersAlone) {
    SessionRig rig;
    Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
    // This board gives the rig controls a stage to write to, next to the router under test.
    completeBoard(fuzzmoor);
    const auto router = fuzzmoor.makeChainRouter();
    router->addToA(std::make_shared<IdentityTestPedal>());
    // The router needs finalizing before its output master can be read below.
    router->finalize();

    fuzzmoor.setRigMuted(true);
    fuzzmoor.setRigBypassed(true);
    fuzzmoor.setRigVolume(0.1);
    fuzzmoor.setInputMuted(true);
    const auto& stage = *router->outputMaster();
    // The router's stage still holds 0, 0 and 1, while the controls asked for 1, 1 and 0.1. Each
    // pair differs, so any one write reaching the router would be caught.
    EXPECT_EQ(stage.rigMuteNode()->value(), 0.0);
    EXPECT_EQ(stage.rigBypassNode()->value(), 0.0);
    EXPECT_EQ(stage.rigVolumeNode()->value(), 1.0);
}

}  // namespace
}  // namespace fuzzmoor::test
