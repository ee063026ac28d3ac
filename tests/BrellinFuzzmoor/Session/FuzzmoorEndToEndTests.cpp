// Whole rigs through the coordinator, rendered on the stepping driver and
// checked by their numbers: a rig document with every kind of piece, a large
// rig built and rebuilt on a stopped and on a running engine, edits made one
// at a time while stopped and between guarded blocks, a thousand guarded
// blocks under switching, and the real drive, amplifier and cabinet.
#include "BrellinFuzzmoor/Board/ChainRouter.h"
#include "BrellinFuzzmoor/Board/FeedPassThrough.h"
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/State/BoardCapture.h"
#include "BrellinFuzzmoor/State/PedalCapture.h"
#include "BrellinFuzzmoor/State/ParallelSectionState.h"
#include "BrellinFuzzmoor/State/StereoLanesState.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "Platform/AtomicFile.h"
#include "Platform/Json.h"
#include "Platform/JsonReader.h"
#include "tests/BrellinFuzzmoor/Support/BoardShape.h"
#include "tests/BrellinFuzzmoor/Support/MIDIMapFixtures.h"
#include "tests/BrellinFuzzmoor/Support/NodeOrder.h"
#include "tests/BrellinFuzzmoor/Support/SessionRig.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <set>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

constexpr double inputLevel = 0.05;

double sine(std::int64_t n) {
    return inputLevel * std::sin(2.0 * std::numbers::pi * 441.0 * static_cast<double>(n) / SessionRig::sampleRate);
}

/// A test kind's record, captured from a pedal set up by `adjust`.
PedalState record(const std::string& type, const std::function<void(Pedal&)>& adjust = {}) {
    const auto pedal = PedalRegistry::makePedal(type);
    if (adjust) adjust(*pedal);
    return captureState(*pedal);
}

PedalState controls(double drive) {
    return record(ControlsTestPedal::typeName, [drive](Pedal& p) { static_cast<ControlsTestPedal&>(p).drive.set(drive); });
}

/// Every frame of the last `blocks` blocks of `heard` is `factor` x the input.
void expectScaledInput(const std::vector<float>& heard, double factor, int blocks, const std::string& what) {
    const std::size_t frames = static_cast<std::size_t>(blocks) * SessionRig::blockSize;
    ASSERT_GE(heard.size(), frames);
    for (std::size_t n = heard.size() - frames; n < heard.size(); ++n)
        ASSERT_NEAR(heard[n], factor * sine(static_cast<std::int64_t>(n)), 2e-5) << what << " frame " << n;
}

/// The rig document of the full-rig test. Input x on live channel 0:
///   pre-board chain: Negate, Swapper (stereo), merged: the feed is -x;
///   board 1: x2, A/B (x3 | x1), widener, unzip (negate | identity), merge: 8x;
///   board 2: stereo split (x2 | negate): -2x left, x right;
///   stages at 0.8 into the mix: 4.8x left, 7.2x right;
///   post chain: negate, x0.5: -2.4x, -3.6x;
///   router on x: A x2, B negate, levels 1 and 0.5, stage 0.8: 1.2x on both outputs.
FuzzmoorState fullRig() {
    FuzzmoorState rig;
    rig.version = presetFormatVersion;
    rig.inputSource = InputSource::liveInput(0);
    rig.preChain = {record(NegatingTestPedal::typeName), record(SwapperTestPedal::typeName)};
    rig.boards = {
        BoardState{.id = platform::Uuid::random(),
                   .label = "Lead",
                   .segments = {controls(2.0),
                                ParallelSectionState{.branchA = {controls(3.0)},
                                                     .branchB = {record(IdentityTestPedal::typeName)},
                                                     .mode = SplitMode::both},
                                record(WidenerTestPedal::typeName),
                                StereoUnzipState{.left = {record(NegatingTestPedal::typeName)},
                                                 .right = {record(IdentityTestPedal::typeName)},
                                                 .route = StereoRoute::stereo},
                                MergeToMonoState{}}},
        BoardState{.id = platform::Uuid::random(),
                   .label = "Wide",
                   .segments = {StereoSplitState{.left = {controls(2.0)},
                                                 .right = {record(NegatingTestPedal::typeName)},
                                                 .route = StereoRoute::stereo}}}};
    rig.routers = {ChainRouterState{.boardA = {controls(2.0)},
                                    .boardB = {record(NegatingTestPedal::typeName)},
                                    .branchA = 1.0,
                                    .branchB = 1.0,
                                    .mergerLevelA = 1.0,
                                    .mergerLevelB = 0.5}};
    rig.postChain = {record(NegatingTestPedal::typeName), controls(0.5)};
    rig.midiMap = everyCaseMIDIMap({.boardID = rig.boards.front().id, .pedalID = rig.preChain->front().id});
    rig.bpm = 96.0;
    rig.tempoEnabled = true;
    return rig;
}

TEST(FuzzmoorEndToEndTest, AFullRigDocumentLoadsSoundsByItsArithmeticAndRoundTrips) {
    SessionRig rig;
    Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
    const FuzzmoorState written = fullRig();
    const std::string document = platform::serializeJson(written.toJson());
    fuzzmoor.loadRigData(document);

    FuzzmoorState expected = FuzzmoorState::fromJson(platform::JsonReader::parse(document));
    const FuzzmoorState captured = fuzzmoor.captureState();
    expected.numInputChannels = captured.numInputChannels;
    expected.numOutputChannels = captured.numOutputChannels;
    EXPECT_EQ(captured, expected);
    EXPECT_EQ(fuzzmoor.clock()->bpm(), 96.0);

    rig.start();
    rig.setInput(sine);
    const auto heard = rig.render(12);
    expectScaledInput(heard[0], -2.4 + 1.2, 8, "output 0");
    expectScaledInput(heard[1], -3.6 + 1.2, 8, "output 1");

    TempFolder folder;
    fuzzmoor.saveRig(folder / "rig.json");
    fuzzmoor.loadRig(folder / "rig.json");
    EXPECT_EQ(fuzzmoor.captureState(), captured);
    EXPECT_THROW(fuzzmoor.saveRig(folder / "no such folder" / "rig.json"), platform::AtomicFileError);
}

/// The main group's order for a rig of boards on a live input without a
/// post-board chain: the pre-board chain's tap and pedals when it has one,
/// the feed writer, then each board from the last made to the first.
std::vector<const void*> expectedBoardOrder(Fuzzmoor& fuzzmoor) {
    std::vector<const void*> order;
    if (const auto& tap = fuzzmoor.sessionGraph().preChainFeedTap) {
        order.push_back(tap.get());
        for (const auto& pedal : fuzzmoor.preBoardPedals()) order.push_back(pedal.get());
    }
    order.push_back(fuzzmoor.sessionGraph().feedWriter.get());
    const auto boards = fuzzmoor.boards.get();
    // Boards made later run first; a rebuilt board is made last.
    std::vector<std::shared_ptr<PedalBoard>> byAge(boards.begin(), boards.end());
    std::sort(byAge.begin(), byAge.end(), [&](const auto& a, const auto& b) {
        const auto& masters = fuzzmoor.sessionGraph().outputMasters;
        return std::find(masters.begin(), masters.end(), a->outputMaster()) >
               std::find(masters.begin(), masters.end(), b->outputMaster());
    });
    for (const auto& board : byAge) {
        order.push_back(board->headInputNode().get());
        for (const auto& pedal : board->pedals()) order.push_back(pedal.get());
        order.push_back(board->outputMaster().get());
    }
    return order;
}

TEST(FuzzmoorEndToEndTest, NothingIsLostWhileStoppedNorInABlockFullOfEvents) {
    SessionRig rig({}, InputSource::liveInput(0));
    Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
    constexpr int boardCount = 4;
    constexpr int pedalsPerBoard = 48;
    FuzzmoorState big;
    big.version = presetFormatVersion;
    for (int b = 0; b < boardCount; ++b) {
        BoardState board{.id = platform::Uuid::random(), .label = "Board", .segments = {}};
        for (int p = 0; p < pedalsPerBoard; ++p) board.segments.push_back(pedalSegment(IdentityTestPedal::typeName));
        big.boards.push_back(board);
    }
    fuzzmoor.loadRig(big, true);

    // Rebuild boards on the stopped engine until well over 2000 additions and removals were asked for.
    int structuralEvents = 0;
    for (int round = 0; structuralEvents < 2400; ++round) {
        const auto board = fuzzmoor.boards.get()[static_cast<std::size_t>(round % boardCount)];
        fuzzmoor.rebuildBoard(board, big.boards[static_cast<std::size_t>(round % boardCount)]);
        structuralEvents += 2 * (pedalsPerBoard + 2);
    }
    const auto stoppedOrder = mainGroupOrder(rig.engine());
    EXPECT_EQ(stoppedOrder.size(), 1u + boardCount * (pedalsPerBoard + 2));
    EXPECT_EQ(stoppedOrder, expectedBoardOrder(fuzzmoor));

    rig.start();
    rig.setInput(sine);
    auto heard = rig.render(1);
    EXPECT_EQ(mainGroupOrder(rig.engine()), stoppedOrder);
    // The first block sounds the whole rig: every board, within the few per cent
    // its 48 pedal stages take to settle.
    for (std::size_t n = 0; n < heard[0].size(); ++n) {
        const double expected = boardCount * 0.8 * sine(static_cast<std::int64_t>(n));
        ASSERT_NEAR(heard[0][n], expected, 0.06 * std::abs(expected) + 1e-6) << "frame " << n;
    }

    // A whole reload on the running engine: far more than one block's events.
    rig.engine().resetPendingQueueDroppedCount();
    fuzzmoor.loadRig(fuzzmoor.captureState(), true);
    rig.setInput(sine);
    heard = rig.render(8);
    EXPECT_EQ(rig.engine().pendingQueueDroppedCount(), 0u);
    EXPECT_EQ(mainGroupOrder(rig.engine()), expectedBoardOrder(fuzzmoor));
    expectScaledInput(heard[0], boardCount * 0.8, 2, "after the reload");
}

TEST(FuzzmoorEndToEndTest, EditsWhileStoppedAndChainEditsOfALargeRigLoseNoNode) {
    SessionRig rig({}, InputSource::liveInput(0));
    Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
    const PedalType negate{NegatingTestPedal::typeName};
    std::shared_ptr<PedalBoard> board = fuzzmoor.addBoard();
    for (int i = 0; i < 30; ++i) board = fuzzmoor.appendPedal(negate, board);
    for (int i = 0; i < 15; ++i) board = fuzzmoor.removePedal((i * 7) % (30 - i), board);

    rig.start();
    rig.setInput(sine);
    auto heard = rig.render(4);
    EXPECT_EQ(rig.engine().pendingQueueDroppedCount(), 0u);
    ASSERT_EQ(board->pedals().size(), 15u);
    EXPECT_EQ(mainGroupOrder(rig.engine()), expectedBoardOrder(fuzzmoor));
    expectScaledInput(heard[0], -0.8, 2, "fifteen negations");

    // Over 200 nodes, rebuilt whole under a running engine by a chain edit.
    constexpr int addedBoards = 4;
    for (int b = 0; b < addedBoards; ++b) {
        std::vector<BoardSegmentState> segments(48, pedalSegment(IdentityTestPedal::typeName));
        for (BoardSegmentState& segment : segments) std::get<PedalState>(segment).id = platform::Uuid::random();
        const auto added = fuzzmoor.addBoard();
        buildBoardSegments(segments, *added);
        fuzzmoor.finalizeBoard(added);
    }
    rig.render(1);
    ASSERT_GE(mainGroupOrder(rig.engine()).size(), 200u);
    const FuzzmoorState before = fuzzmoor.captureState();

    fuzzmoor.appendPrePedal(negate);

    ASSERT_TRUE(rig.engine().isRunning());
    rig.setInput(sine);
    heard = rig.render(8);
    EXPECT_EQ(rig.engine().pendingQueueDroppedCount(), 0u);
    EXPECT_EQ(mainGroupOrder(rig.engine()), expectedBoardOrder(fuzzmoor));
    EXPECT_EQ(fuzzmoor.captureState().boards, before.boards);
    expectScaledInput(heard[0], -(-0.8 + addedBoards * 0.8), 2, "the boards behind a negating pre-board chain");
}

/// A board's shape with its pedals named by kind: I, N and C with its drive.
std::vector<std::string> shapeOf(const PedalBoard& board) {
    return boardShape(captureState(board).segments, [](const PedalState& pedal) {
        if (pedal.type == IdentityTestPedal::typeName) return std::string("I");
        if (pedal.type == NegatingTestPedal::typeName) return std::string("N");
        return "C" + std::to_string(static_cast<int>(pedal.knobValues.at(0)));
    });
}

std::set<platform::Uuid> pedalIds(const PedalBoard& board) {
    std::set<platform::Uuid> ids;
    for (const auto& pedal : pedalsBySegment(board)) ids.insert(pedal->id());
    return ids;
}

TEST(FuzzmoorEndToEndTest, ABoardIsBuiltUpByEditsBetweenGuardedBlocks) {
    SessionRig rig({}, InputSource::liveInput(0));
    Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
    FuzzmoorState record = rigRecord();
    record.boards = {boardOf("Edited", {pedalSegment(IdentityTestPedal::typeName)}),
                     boardOf("Untouched", {pedalSegment(IdentityTestPedal::typeName)})};
    fuzzmoor.loadRig(record, true);
    const auto untouched = fuzzmoor.boards.get()[1];
    std::shared_ptr<PedalBoard> board = fuzzmoor.boards.get()[0];
    rig.start();
    rig.setInput(sine);

    const PedalType identity{IdentityTestPedal::typeName};
    const PedalType negate{NegatingTestPedal::typeName};
    const PedalType controlsKind{ControlsTestPedal::typeName};
    // A knob turned on the live board, which the later edits must carry along.
    const auto setDrive = [&](std::size_t pedal, double drive) {
        auto* controls = dynamic_cast<ControlsTestPedal*>(pedalsBySegment(*board).at(pedal).get());
        ASSERT_NE(controls, nullptr);
        controls->drive.set(drive);
    };
    struct Step {
        std::function<void()> edit;
        std::size_t added;
        std::size_t removed;
    };
    const std::vector<Step> steps{
        {[&] { board = fuzzmoor.appendPedal(controlsKind, board); setDrive(1, 3.0); }, 1, 0},    // I, C3
        {[&] { board = fuzzmoor.appendParallelSplit(board); }, 0, 0},                             // I, C3, parallel
        {[&] { board = fuzzmoor.appendPedal(negate, board, PedalLane::left(2)); }, 1, 0},         // parallel(N|)
        {[&] { board = fuzzmoor.insertPedal(negate, 0, board, PedalLane::right(2)); }, 1, 0},     // parallel(N|N)
        {[&] { board = fuzzmoor.insertPedal(identity, 0, board, PedalLane::right(2)); }, 1, 0},   // parallel(N|I,N)
        {[&] { board = fuzzmoor.movePedal(1, 0, board); }, 0, 0},                                 // C3, I, parallel
        {[&] { board = fuzzmoor.appendStereoSplit(board); }, 0, 0},                               // ..., split(|)
        {[&] { board = fuzzmoor.appendPedal(controlsKind, board, PedalLane::left(3)); setDrive(5, 2.0); }, 1, 0},
        {[&] { board = fuzzmoor.appendPedal(negate, board); }, 1, 0},                             // C3, I, N, parallel, split
        {[&] { board = fuzzmoor.movePedal(PedalLane::main(), 2, PedalLane::right(4), board); }, 0, 0},  // split(C2|N)
        {[&] { board = fuzzmoor.appendMergeToMono(board); }, 0, 0},
        {[&] { board = fuzzmoor.removePedal(1, board); }, 0, 1},                                  // the first I goes
        {[&] { board = fuzzmoor.appendParallelSplit(board); }, 0, 0},
        {[&] { board = fuzzmoor.removeSegment(4, board); }, 0, 0},
    };

    std::size_t done = 0;
    const auto heard = rig.renderGuarded(static_cast<int>(2 * steps.size()) + 16, {0, 1}, [&](int block) {
        if (block % 2 != 0 || done == steps.size()) return;
        const std::set<platform::Uuid> before = pedalIds(*board);
        const platform::Uuid id = board->id();
        steps[done].edit();
        const std::set<platform::Uuid> after = pedalIds(*board);
        std::size_t kept = 0;
        for (const platform::Uuid& pedal : before) kept += after.count(pedal);
        EXPECT_EQ(kept, before.size() - steps[done].removed) << "step " << done;
        EXPECT_EQ(after.size(), kept + steps[done].added) << "step " << done;
        EXPECT_EQ(board->id(), id);
        ++done;
    });
    ASSERT_EQ(done, steps.size());

    EXPECT_EQ(shapeOf(*board), (std::vector<std::string>{"C3", "parallel(N|I,N)", "split(C2|N)", "merge"}));
    EXPECT_EQ(fuzzmoor.boards.get(), (std::vector<std::shared_ptr<PedalBoard>>{board, untouched}));
    EXPECT_EQ(untouched->id(), record.boards[1].id);
    // 3x; the branches -3x and -3x sum to -6x; the lanes -12x and 6x merge to
    // -3x; at 0.8 beside the untouched board's 0.8x.
    for (const auto& side : heard) expectScaledInput(side, 0.8 * -3.0 + 0.8, 4, "the edited rig");
}

TEST(FuzzmoorEndToEndTest, TheRenderAllocatesNothingWhileTheRigIsSwitched) {
    SessionRig rig;
    Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
    fuzzmoor.loadRig(fullRig(), false);
    rig.start();
    rig.setInput(sine);
    const auto boards = fuzzmoor.boards.get();
    const std::vector<std::function<void()>> moves{
        [&] { fuzzmoor.selectBoard(boards[0], 0.01); },
        [&] { fuzzmoor.selectAllBoards(0.02); },
        [&] { fuzzmoor.setRigVolume(0.3); },
        [&] { fuzzmoor.toggleRigMuted(); },
        [&] { fuzzmoor.toggleRigBypassed(); },
        [&] { fuzzmoor.setBoardBypassed(boards[1], !fuzzmoor.isBoardBypassed(boards[1])); },
        [&] { fuzzmoor.toggleInputMuted(); },
        [&] { fuzzmoor.setRigVolume(1.0); },
    };
    const auto heard = rig.renderGuarded(1000, {0, 1}, [&](int block) { moves[static_cast<std::size_t>(block) % moves.size()](); });
    for (const auto& side : heard)
        for (const float sample : side) ASSERT_TRUE(std::isfinite(sample));
}

TEST(FuzzmoorEndToEndTest, RealDriveAmpAndCabinetPlayTheTestLoopAndRoundTrip) {
    SessionRig rig;
    Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
    FuzzmoorState real;
    real.version = presetFormatVersion;
    real.boards = {BoardState{.id = platform::Uuid::random(),
                              .label = "Real",
                              .segments = {pedalRecord("Overdrive"), pedalRecord("Fullerton Reverb"), pedalRecord("Cabinet")}}};
    fuzzmoor.loadRig(real, false);
    ASSERT_EQ(fuzzmoor.allPedals().size(), 3u);

    rig.start();
    const int blocks = static_cast<int>(2.0 * SessionRig::sampleRate / SessionRig::blockSize);
    const auto heard = rig.renderGuarded(blocks);
    for (const auto& side : heard) {
        double energy = 0.0;
        for (const float sample : side) {
            ASSERT_TRUE(std::isfinite(sample));
            energy += static_cast<double>(sample) * sample;
        }
        EXPECT_GT(10.0 * std::log10(energy / static_cast<double>(side.size())), -40.0) << "audible";
    }

    const FuzzmoorState captured = fuzzmoor.captureState();
    fuzzmoor.loadRigData(platform::serializeJson(captured.toJson()));
    EXPECT_EQ(fuzzmoor.captureState(), captured);
}

}  // namespace
}  // namespace fuzzmoor::test
