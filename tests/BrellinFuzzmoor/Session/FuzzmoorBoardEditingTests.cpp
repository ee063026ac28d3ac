// Editing a live board and the rig-wide chains: where pedals and sections
// land, what is refused and in which order, what a rebuilt board keeps and
// what it starts afresh, and how a chain edit stops and restarts the engine.
//
// Boards are written in the letters of BoardLetters.h.
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/FuzzmoorError.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/State/BoardCapture.h"
#include "BrellinFuzzmoor/State/PedalCapture.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "tests/BrellinFuzzmoor/Support/BoardLetters.h"
#include "tests/BrellinFuzzmoor/Support/NodeOrder.h"
#include "tests/BrellinFuzzmoor/Support/SessionRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using Board = std::shared_ptr<PedalBoard>;
const PedalType identity{IdentityTestPedal::typeName};

using Edit = std::function<Board(Fuzzmoor&, const Board&)>;

struct PlacementCase {
    std::string name;
    Layout before;
    Edit edit;
    Layout after;
};

void expectPlacements(const std::vector<PlacementCase>& cases) {
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig rig;
        Letters letters;
        const Board board = buildBoard(rig, letters, c.before);
        const Board edited = c.edit(*rig.fuzzmoor, board);

        ASSERT_EQ(rig.fuzzmoor->boards.get(), std::vector<Board>{edited});
        EXPECT_NE(edited, board);
        EXPECT_EQ(edited->id(), board->id());
        EXPECT_EQ(edited->label(), "Edited");
        EXPECT_EQ(letters.layout(*edited), c.after);
    }
}

TEST(FuzzmoorBoardEditingTest, MainLanePedalsKeepTheirPlacesAmongTheSections) {
    expectPlacements({
        {"insert at 0 ahead of a lone section", {"parallel(|)"},
         [](Fuzzmoor& f, const Board& b) { return f.insertPedal(identity, 0, b); }, {"new", "parallel(|)"}},
        {"append behind a lone section", {"parallel(|)"},
         [](Fuzzmoor& f, const Board& b) { return f.appendPedal(identity, b); }, {"parallel(|)", "new"}},
        {"append behind the last pedal, ahead of the split", {"A", "B", "split(|)"},
         [](Fuzzmoor& f, const Board& b) { return f.appendPedal(identity, b, PedalLane::main()); },
         {"A", "B", "new", "split(|)"}},
        {"insert at n, the same place", {"A", "B", "split(|)"},
         [](Fuzzmoor& f, const Board& b) { return f.insertPedal(identity, 2, b); }, {"A", "B", "new", "split(|)"}},
        {"insert ahead of the second pedal, behind a section", {"A", "parallel(|)", "B"},
         [](Fuzzmoor& f, const Board& b) { return f.insertPedal(identity, 1, b); },
         {"A", "parallel(|)", "new", "B"}},
        {"remove linear 1 past a section", {"A", "parallel(X|)", "B"},
         [](Fuzzmoor& f, const Board& b) { return f.removePedal(1, b); }, {"A", "parallel(X|)"}},
        {"move 0 to 2", {"A", "B", "C"}, [](Fuzzmoor& f, const Board& b) { return f.movePedal(0, 2, b); },
         {"B", "A", "C"}},
        {"move 0 to 3", {"A", "B", "C"}, [](Fuzzmoor& f, const Board& b) { return f.movePedal(0, 3, b); },
         {"B", "C", "A"}},
        {"move 2 to 0", {"A", "B", "C"}, [](Fuzzmoor& f, const Board& b) { return f.movePedal(2, 0, b); },
         {"C", "A", "B"}},
        {"move past a section", {"A", "parallel(|)", "B"},
         [](Fuzzmoor& f, const Board& b) { return f.movePedal(1, 0, b); }, {"B", "A", "parallel(|)"}},
        {"the only pedal moved ends behind the sections", {"A", "parallel(|)"},
         [](Fuzzmoor& f, const Board& b) { return f.movePedal(0, 1, b); }, {"parallel(|)", "A"}},
    });
}

TEST(FuzzmoorBoardEditingTest, BranchLanesAreEditedAsPlainListsAndAcrossLanesAPedalIsAppended) {
    expectPlacements({
        {"append to branch A", {"A", "parallel(X|Y)"},
         [](Fuzzmoor& f, const Board& b) { return f.appendPedal(identity, b, PedalLane::left(1)); },
         {"A", "parallel(X,new|Y)"}},
        {"insert at the head of branch B", {"A", "parallel(X|Y)"},
         [](Fuzzmoor& f, const Board& b) { return f.insertPedal(identity, 0, b, PedalLane::right(1)); },
         {"A", "parallel(X|new,Y)"}},
        {"insert at m of a split's right lane", {"split(X|Y)"},
         [](Fuzzmoor& f, const Board& b) { return f.insertPedal(identity, 1, b, PedalLane::right(0)); },
         {"split(X|Y,new)"}},
        {"append to an unzip's left lane", {"W", "unzip(|)"},
         [](Fuzzmoor& f, const Board& b) { return f.appendPedal(identity, b, PedalLane::left(1)); },
         {"W", "unzip(new|)"}},
        {"remove from a lane", {"parallel(X,Y|Z)"},
         [](Fuzzmoor& f, const Board& b) { return f.removePedal(0, b, PedalLane::left(0)); }, {"parallel(Y|Z)"}},
        {"move within a lane, from > to", {"parallel(X,Y,Z|)"},
         [](Fuzzmoor& f, const Board& b) { return f.movePedal(2, 0, b, PedalLane::left(0)); }, {"parallel(Z,X,Y|)"}},
        {"move within a lane to m", {"split(|X,Y,Z)"},
         [](Fuzzmoor& f, const Board& b) { return f.movePedal(0, 3, b, PedalLane::right(0)); }, {"split(|Y,Z,X)"}},
        {"main to a lane behind it: the region is counted after the removal", {"A", "B", "parallel(X|Y)"},
         [](Fuzzmoor& f, const Board& b) { return f.movePedal(PedalLane::main(), 0, PedalLane::left(2), b); },
         {"B", "parallel(X,A|Y)"}},
        {"main to a lane ahead of it", {"parallel(X|Y)", "A"},
         [](Fuzzmoor& f, const Board& b) { return f.movePedal(PedalLane::main(), 0, PedalLane::right(0), b); },
         {"parallel(X|Y,A)"}},
        {"a lane to main: behind the last linear pedal", {"A", "parallel(X|Y)"},
         [](Fuzzmoor& f, const Board& b) { return f.movePedal(PedalLane::right(1), 0, PedalLane::main(), b); },
         {"A", "Y", "parallel(X|)"}},
        {"lane to lane shifts nothing", {"parallel(X|Y)", "split(|)"},
         [](Fuzzmoor& f, const Board& b) { return f.movePedal(PedalLane::left(0), 0, PedalLane::left(1), b); },
         {"parallel(|Y)", "split(X|)"}},
        {"within main through the lane move: to the end", {"A", "B", "C"},
         [](Fuzzmoor& f, const Board& b) { return f.movePedal(PedalLane::main(), 0, PedalLane::main(), b); },
         {"B", "C", "A"}},
    });
}

std::optional<FuzzmoorError> fuzzmoorErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const FuzzmoorError& error) {
        return error;
    }
    return std::nullopt;
}

TEST(FuzzmoorBoardEditingTest, ARefusedEditChangesNothingAndQueuesNothing) {
    using Error = FuzzmoorError;
    const PedalType neural = PedalType::neuralAmp;
    const PedalType unknown{"Glass Harmonica"};
    struct Case {
        std::string name;
        Layout board;
        std::function<void(Fuzzmoor&, const Board&)> edit;
        Error expected;
    };
    const std::vector<Case> cases{
        {"Neural Amp is no registered kind", {"A", "B", "C"},
         [&](Fuzzmoor& f, const Board& b) { f.appendPedal(neural, b); }, Error::unknownPedalType("Neural Amp")},
        {"the type before the region", {"A", "B", "C"},
         [&](Fuzzmoor& f, const Board& b) { f.appendPedal(unknown, b, PedalLane::left(7)); },
         Error::unknownPedalType("Glass Harmonica")},
        {"the type before the index", {"A", "B", "C"},
         [&](Fuzzmoor& f, const Board& b) { f.insertPedal(unknown, 9, b); }, Error::unknownPedalType("Glass Harmonica")},
        {"a region outside the segments, before the index", {"A", "B", "C"},
         [](Fuzzmoor& f, const Board& b) { f.removePedal(9, b, PedalLane::left(7)); }, Error::pedalIndexOutOfRange(7, 3)},
        {"a negative region", {"A", "B", "C"},
         [](Fuzzmoor& f, const Board& b) { f.appendPedal(identity, b, PedalLane::right(-1)); },
         Error::pedalIndexOutOfRange(-1, 3)},
        {"a region on a pedal", {"A", "parallel(|)"},
         [](Fuzzmoor& f, const Board& b) { f.removePedal(0, b, PedalLane::left(0)); }, Error::notABranchRegion(0)},
        {"a region on a merge", {"W", "merge"},
         [](Fuzzmoor& f, const Board& b) { f.appendPedal(identity, b, PedalLane::right(1)); }, Error::notABranchRegion(1)},
        {"insert at n + 1", {"A", "parallel(|)", "B"},
         [](Fuzzmoor& f, const Board& b) { f.insertPedal(identity, 3, b); }, Error::pedalIndexOutOfRange(3, 2)},
        {"insert at m + 1 of a lane", {"parallel(X|)"},
         [](Fuzzmoor& f, const Board& b) { f.insertPedal(identity, 2, b, PedalLane::left(0)); },
         Error::pedalIndexOutOfRange(2, 1)},
        {"remove at n", {"A", "B", "C"}, [](Fuzzmoor& f, const Board& b) { f.removePedal(3, b); },
         Error::pedalIndexOutOfRange(3, 3)},
        {"a bad to", {"A", "B", "C"}, [](Fuzzmoor& f, const Board& b) { f.movePedal(0, 4, b); },
         Error::pedalIndexOutOfRange(4, 3)},
        {"a bad from before a bad to", {"A", "B", "C"}, [](Fuzzmoor& f, const Board& b) { f.movePedal(5, 9, b); },
         Error::pedalIndexOutOfRange(5, 3)},
        {"a bad from in a lane", {"split(X|)"},
         [](Fuzzmoor& f, const Board& b) { f.movePedal(1, 9, b, PedalLane::left(0)); }, Error::pedalIndexOutOfRange(1, 1)},
        {"across lanes: the target lane before the index", {"A", "B", "C"},
         [](Fuzzmoor& f, const Board& b) { f.movePedal(PedalLane::main(), 7, PedalLane::left(2), b); },
         Error::notABranchRegion(2)},
        {"across lanes: the index in the source", {"A", "parallel(|)"},
         [](Fuzzmoor& f, const Board& b) { f.movePedal(PedalLane::right(1), 0, PedalLane::main(), b); },
         Error::pedalIndexOutOfRange(0, 0)},
        {"a split on a stereo chain", {"W"}, [](Fuzzmoor& f, const Board& b) { f.appendStereoSplit(b); },
         Error::cannotSplitStereoChain()},
        {"a merge on a mono chain", {"A"}, [](Fuzzmoor& f, const Board& b) { f.appendMergeToMono(b); },
         Error::cannotMergeMonoChain()},
        {"an unzip behind no segment", {"A", "B", "C"}, [](Fuzzmoor& f, const Board& b) { f.insertStereoUnzip(3, b); },
         Error::pedalIndexOutOfRange(3, 3)},
        {"a segment that is not there", {"A", "B", "C"}, [](Fuzzmoor& f, const Board& b) { f.removeSegment(-1, b); },
         Error::pedalIndexOutOfRange(-1, 3)},
        {"a chain's unknown type", {"A"}, [&](Fuzzmoor& f, const Board&) { f.appendPostPedal(neural); },
         Error::unknownPedalType("Neural Amp")},
        {"index 0 of an empty chain", {"A"}, [](Fuzzmoor& f, const Board&) { f.removePrePedal(0); },
         Error::pedalIndexOutOfRange(0, 0)},
        {"a chain's insert at c + 1", {"A"}, [](Fuzzmoor& f, const Board&) { f.insertPrePedal(identity, 1); },
         Error::pedalIndexOutOfRange(1, 0)},
        {"a chain's bad from before its bad to", {"A"}, [](Fuzzmoor& f, const Board&) { f.movePostPedal(2, 5); },
         Error::pedalIndexOutOfRange(2, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig rig;
        Letters letters;
        Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
        const Board board = buildBoard(rig, letters, c.board);
        rig.start();
        const FuzzmoorState before = fuzzmoor.captureState();
        const std::vector<const void*> nodes = mainGroupOrder(rig.engine());

        EXPECT_EQ(fuzzmoorErrorOf([&] { c.edit(fuzzmoor, board); }), c.expected);

        EXPECT_EQ(fuzzmoor.boards.get(), std::vector<Board>{board});
        EXPECT_EQ(fuzzmoor.captureState(), before);
        EXPECT_TRUE(rig.engine().isRunning());
        EXPECT_EQ(mainGroupOrder(rig.engine()), nodes);
    }
}

TEST(FuzzmoorBoardEditingTest, AnUnzipBehindAMonoChainFailsInTheRebuildAndTheOldBoardStays) {
    SessionRig rig;
    Letters letters;
    Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
    const Board board = buildBoard(rig, letters, {"A", "W", "B"});
    EXPECT_FALSE(fuzzmoor.isStereoUnzip(0, board));
    EXPECT_FALSE(fuzzmoor.isStereoUnzip(2, board)) << "the last segment has none behind it";

    EXPECT_EQ(fuzzmoorErrorOf([&] { fuzzmoor.insertStereoUnzip(0, board); }), FuzzmoorError::cannotUnzipMonoChain());
    EXPECT_EQ(fuzzmoor.boards.get(), std::vector<Board>{board});
    EXPECT_EQ(fuzzmoor.sessionGraph().outputMasters.size(), 1u) << "the half-built board is gone";

    const Board unzipped = fuzzmoor.insertStereoUnzip(1, board);
    EXPECT_EQ(letters.layout(*unzipped), (Layout{"A", "W", "unzip(|)", "B"}));
    EXPECT_TRUE(fuzzmoor.isStereoUnzip(1, unzipped));
    EXPECT_FALSE(fuzzmoor.isStereoUnzip(2, unzipped));
    EXPECT_FALSE(fuzzmoor.isStereoUnzip(3, unzipped));

    // The flow view's toggle: the unzip behind segment 1 goes again.
    const Board toggled = fuzzmoor.removeSegment(2, unzipped);
    EXPECT_EQ(letters.layout(*toggled), (Layout{"A", "W", "B"}));
    EXPECT_EQ(letters.layout(*fuzzmoor.appendMergeToMono(toggled)), (Layout{"A", "W", "B", "merge"}));
}

TEST(FuzzmoorBoardEditingTest, NewSectionsAndPedalsComeEmptyWithFreshIdsAndTheKindsDefaults) {
    SessionRig rig;
    Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
    // Added and never completed, as the application's seed board is.
    const Board added = fuzzmoor.addBoard();
    ASSERT_EQ(added->outputMaster(), nullptr);
    const PedalType controls{ControlsTestPedal::typeName};

    Board board = fuzzmoor.appendPedal(controls, added);
    board = fuzzmoor.appendPedal(controls, board);
    board = fuzzmoor.appendParallelSplit(board);
    board = fuzzmoor.appendStereoSplit(board);

    ASSERT_NE(board->outputMaster(), nullptr);
    EXPECT_EQ(fuzzmoor.sessionGraph().outputMasters, std::vector{board->outputMaster()});
    EXPECT_EQ(board->id(), added->id());
    EXPECT_EQ(board->label(), "Board 1");
    const BoardState record = captureState(*board);
    ASSERT_EQ(record.segments.size(), 4u);
    const auto& first = std::get<PedalState>(record.segments[0]);
    const auto& second = std::get<PedalState>(record.segments[1]);
    EXPECT_NE(first.id, second.id);
    PedalState defaults = captureState(ControlsTestPedal());
    defaults.id = first.id;
    EXPECT_EQ(first, defaults);
    EXPECT_EQ(record.segments[2],
              BoardSegmentState(ParallelSectionState{.branchA = {}, .branchB = {}, .mode = SplitMode::both}));
    EXPECT_EQ(record.segments[3],
              BoardSegmentState(StereoSplitState{.left = {}, .right = {}, .route = StereoRoute::stereo}));
}

double boardLevel(const Board& board) { return board->outputStageNodes().masterGainNode->value(); }

TEST(FuzzmoorBoardEditingTest, AnEditedBoardStartsAfreshButKeepsTheSolo) {
    SessionRig rig;
    Letters letters;
    Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
    FuzzmoorState record = rigRecord();
    record.boards = {boardOf("One", letters.segments({"A"})), boardOf("Two", letters.segments({"B"}))};
    fuzzmoor.buildRig(record);
    const auto boardAt = [&](int i) { return fuzzmoor.boards.get()[static_cast<std::size_t>(i)]; };

    // Switched off, turned down and bypassed: an edit brings it back as a new board (as specified).
    fuzzmoor.setBoardBypassed(boardAt(0), true);
    fuzzmoor.setBoardAudible(boardAt(0), false, 0.0);
    boardAt(0)->outputStageNodes().masterGainNode->update(0.3);
    const Board edited = fuzzmoor.appendPedal(identity, boardAt(0));
    EXPECT_EQ(boardAt(0), edited);
    EXPECT_FALSE(fuzzmoor.isBoardBypassed(edited));
    EXPECT_TRUE(fuzzmoor.isBoardAudible(edited));
    EXPECT_DOUBLE_EQ(boardLevel(edited), 0.8);

    // The edited board was the solo one: it stays soloed and audible.
    fuzzmoor.soloBoard(boardAt(1), 0.0);
    const Board soloEdited = fuzzmoor.removePedal(0, boardAt(1));
    EXPECT_EQ(fuzzmoor.activeBoardIndex.get(), 1);
    EXPECT_TRUE(fuzzmoor.isBoardAudible(soloEdited));
    EXPECT_FALSE(fuzzmoor.isBoardAudible(boardAt(0)));

    // Another board is the solo one: it keeps the selection, the edited board comes up silent.
    const Board other = fuzzmoor.appendPedal(identity, boardAt(0));
    EXPECT_EQ(fuzzmoor.activeBoardIndex.get(), 1);
    EXPECT_EQ(boardAt(1), soloEdited);
    EXPECT_FALSE(fuzzmoor.isBoardAudible(other));
    EXPECT_TRUE(fuzzmoor.isBoardAudible(soloEdited));
}

/// Notes, each time it hears of an engine stop, whether its engine was still running.
class StopProbePedal final : public Pedal {
public:
    static constexpr const char* typeName = "Test Stop Probe";
    static inline std::vector<bool> heard;
    explicit StopProbePedal(int inputBus = 0, int outputBus = 0)
        : Pedal({.name = typeName, .inputBus = inputBus, .outputBus = outputBus}) {}
    std::string summary() const override { return "Notes the engine stops it hears of."; }
    void engineDidStop() override {
        const auto engine = hostEngine();
        heard.push_back(engine && engine->isRunning());
    }
};

std::vector<platform::Uuid> ids(const std::vector<PedalState>& records) {
    std::vector<platform::Uuid> out;
    for (const PedalState& record : records) out.push_back(record.id);
    return out;
}

class FuzzmoorChainEditingTest : public ::testing::Test {
protected:
    FuzzmoorChainEditingTest() { StopProbePedal::heard.clear(); }

    /// A board and both chains, each holding a stop probe.
    static FuzzmoorState probedRig() {
        FuzzmoorState record = rigRecord();
        record.boards = {boardOf("Only", {pedalSegment(StopProbePedal::typeName)})};
        record.preChain = {pedalRecord(StopProbePedal::typeName)};
        record.postChain = {pedalRecord(StopProbePedal::typeName)};
        return record;
    }

private:
    ScopedPedalRegistration _probe{PedalType(StopProbePedal::typeName), PedalKind::of<StopProbePedal>()};
};

TEST_F(FuzzmoorChainEditingTest, ARunningEngineIsStoppedThroughTheCoordinatorAndStartedAgain) {
    SessionRig rig;
    Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
    const FuzzmoorState record = probedRig();
    fuzzmoor.buildRig(record);
    const Board board = fuzzmoor.boards.get().front();
    rig.start();

    fuzzmoor.appendPrePedal(identity);

    // Every pedal heard of the stop while the engine still ran.
    EXPECT_EQ(StopProbePedal::heard, (std::vector<bool>{true, true, true}));
    EXPECT_TRUE(rig.engine().isRunning());
    EXPECT_NE(fuzzmoor.boards.get().front(), board) << "the whole rig is rebuilt";
    const std::vector<PedalState> pre = fuzzmoor.preChainStates();
    ASSERT_EQ(pre.size(), 2u);
    EXPECT_EQ(pre[0].id, record.preChain->front().id);
    EXPECT_EQ(pre[1].type, IdentityTestPedal::typeName);
    EXPECT_EQ(ids(fuzzmoor.preBoardStates.get()), ids(pre));

    // A stopped engine stays stopped.
    fuzzmoor.stopEngine();
    StopProbePedal::heard.clear();
    fuzzmoor.movePostPedal(0, 0);
    fuzzmoor.removePrePedal(1);
    EXPECT_TRUE(StopProbePedal::heard.empty());
    EXPECT_FALSE(rig.engine().isRunning());
    EXPECT_EQ(fuzzmoor.preChainStates(), std::vector<PedalState>{pre[0]});
    EXPECT_EQ(ids(fuzzmoor.postChainStates()), ids(*record.postChain));
}

TEST_F(FuzzmoorChainEditingTest, TheEditedListIsTheLiveChainsCapture) {
    SessionRig rig;
    Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
    FuzzmoorState record = rigRecord();
    record.boards = {boardOf("Only", {pedalSegment(IdentityTestPedal::typeName)})};
    record.postChain = {pedalRecord(ControlsTestPedal::typeName), pedalRecord(IdentityTestPedal::typeName)};
    fuzzmoor.buildRig(record);
    const auto controls = std::dynamic_pointer_cast<ControlsTestPedal>(fuzzmoor.postBoardPedals().front());
    ASSERT_NE(controls, nullptr);
    controls->drive.set(0.7);  // a knob turned live, after the stored list was written

    fuzzmoor.insertPostPedal(identity, 1);

    const std::vector<PedalState> stored = fuzzmoor.postBoardStates.get();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].id, record.postChain->at(0).id);
    EXPECT_DOUBLE_EQ(stored[0].knobValues.at(0), 0.7);
    EXPECT_EQ(stored[2].id, record.postChain->at(1).id);
    const std::vector<PedalState> live = fuzzmoor.postChainStates();
    EXPECT_EQ(ids(live), ids(stored));
    EXPECT_EQ(live[0], stored[0]);
    EXPECT_DOUBLE_EQ(std::dynamic_pointer_cast<ControlsTestPedal>(fuzzmoor.postBoardPedals().front())->drive.node()->value(),
                     0.7);
}

TEST_F(FuzzmoorChainEditingTest, TheChainHoldingAPedalIsBuiltAgainFromItsLiveValuesWithTheEngineStoppedAroundIt) {
    SessionRig rig;
    Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
    FuzzmoorState record = probedRig();
    record.postChain->push_back(pedalRecord(RebuildTestPedal::typeName));
    fuzzmoor.buildRig(record);
    rig.start();
    const auto rebuilding = std::dynamic_pointer_cast<RebuildTestPedal>(fuzzmoor.postBoardPedals().back());
    ASSERT_NE(rebuilding, nullptr);
    rebuilding->stages.set(3.0);  // a rebuilding selector turned on the live pedal

    EXPECT_TRUE(fuzzmoor.rebuildChainHolding(*rebuilding));
    EXPECT_EQ(StopProbePedal::heard, (std::vector<bool>{true, true, true})) << "stopped through the coordinator";
    EXPECT_TRUE(rig.engine().isRunning());
    const auto rebuilt = std::dynamic_pointer_cast<RebuildTestPedal>(fuzzmoor.postBoardPedals().back());
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_NE(rebuilt, rebuilding) << "a new pedal, built with the value";
    EXPECT_EQ(rebuilt->id(), rebuilding->id());
    EXPECT_EQ(rebuilt->stages.value(), 3.0);
    EXPECT_EQ(fuzzmoor.postBoardStates.get().back().id, rebuilding->id());

    // A board's pedal, a pedal in no chain: nothing is done.
    StopProbePedal::heard.clear();
    const auto onBoard = fuzzmoor.boards.get().front()->pedals().front();
    EXPECT_FALSE(fuzzmoor.rebuildChainHolding(*onBoard));
    EXPECT_FALSE(fuzzmoor.rebuildChainHolding(IdentityTestPedal()));
    EXPECT_TRUE(StopProbePedal::heard.empty());
    EXPECT_EQ(fuzzmoor.boards.get().front()->pedals().front(), onBoard);
}

TEST_F(FuzzmoorChainEditingTest, AFailedRestartIsPrintedAndNeverThrown) {
    const PedalType throwing{ThrowingTestPedal::typeName};
    struct Case {
        std::string name;
        std::function<void(Fuzzmoor&)> edit;
        std::string line;
        bool editStands;
    };
    const std::vector<Case> cases{
        {"a pre-board edit", [&](Fuzzmoor& f) { f.appendPrePedal(identity); },
         "[Fuzzmoor] engine restart after pre-board edit failed: no device", true},
        {"a post-board edit", [&](Fuzzmoor& f) { f.appendPostPedal(identity); },
         "[Fuzzmoor] engine restart after post-board edit failed: no device", true},
        {"a failed pre-board edit", [&](Fuzzmoor& f) { f.appendPrePedal(throwing); },
         "[Fuzzmoor] engine restart after failed pre-board edit failed: no device", false},
        {"a failed post-board edit", [&](Fuzzmoor& f) { f.insertPostPedal(throwing, 0); },
         "[Fuzzmoor] engine restart after failed post-board edit failed: no device", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig rig;
        Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
        fuzzmoor.buildRig(probedRig());
        rig.start();
        const FuzzmoorState before = fuzzmoor.captureState();
        rig.driver().failNextStart(std::make_exception_ptr(std::runtime_error("no device")));
        LogCapture log;

        bool thrown = false;
        try {
            c.edit(fuzzmoor);
        } catch (const std::runtime_error& error) {
            thrown = true;
            EXPECT_EQ(error.what(), std::string("Synthesizer.rebuildGraph() failed: ") + ThrowingTestPedal::message);
        }

        EXPECT_EQ(thrown, !c.editStands);
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
        EXPECT_FALSE(rig.engine().isRunning());
        const FuzzmoorState after = fuzzmoor.captureState();
        EXPECT_EQ(after.boards, before.boards);
        EXPECT_EQ(after == before, !c.editStands);
    }
}

TEST_F(FuzzmoorChainEditingTest, ARestoreThatFailsTooIsLoggedAndTheEngineStillStartsAgain) {
    SessionRig rig;
    Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
    FuzzmoorState record = rigRecord();
    record.boards = {boardOf("Doomed", {pedalSegment(ArmedThrowingTestPedal::typeName)})};
    record.preChain = {pedalRecord(IdentityTestPedal::typeName)};
    fuzzmoor.buildRig(record);
    rig.start();
    const std::vector<PedalState> stored = fuzzmoor.preBoardStates.get();
    ArmedThrowingTestPedal::arm(true);
    LogCapture log;

    const std::string failed = std::string("Synthesizer.rebuildGraph() failed: ") + ArmedThrowingTestPedal::message;
    try {
        fuzzmoor.removePrePedal(0);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), failed);
    }

    EXPECT_EQ(log.lines(), std::vector<std::string>{"[Fuzzmoor] restoring the previous rig failed: " + failed});
    EXPECT_EQ(fuzzmoor.preBoardStates.get(), stored);
    EXPECT_TRUE(fuzzmoor.boards.get().empty());
    EXPECT_TRUE(rig.engine().isRunning());
}

}  // namespace
}  // namespace fuzzmoor::test
