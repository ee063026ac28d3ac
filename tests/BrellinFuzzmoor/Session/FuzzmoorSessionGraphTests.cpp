// The session graph: the input feed on a live channel or the test loop, the
// pre- and post-board chains, the engine's node order, the list of every
// pedal, the teardown, and builds failed at every step that can fail.
#include "BrellinFuzzmoor/Board/BoardOutputMaster.h"
#include "BrellinFuzzmoor/Board/ChainRouter.h"
#include "BrellinFuzzmoor/Board/FeedPassThrough.h"
#include "BrellinFuzzmoor/Board/HardwareInputPassThrough.h"
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Board/PostChain.h"
#include "BrellinFuzzmoor/FuzzmoorError.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/State/BoardState.h"
#include "BrellinFuzzmoor/State/ParallelSectionState.h"
#include "BrellinSynth/Buses/BusAllocator.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "tests/BrellinFuzzmoor/Support/BusShortage.h"
#include "tests/BrellinFuzzmoor/Support/HookRecordingPedal.h"
#include "tests/BrellinFuzzmoor/Support/NodeOrder.h"
#include "tests/BrellinFuzzmoor/Support/SessionRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

// Builds, orders and dismantles a session's audio nodes and checks the result from the engine's
// side. Each test makes a fresh SessionRig, drives its Fuzzmoor through addBoard, finalizeBoard,
// buildRig or teardown, and reads the outcome from sessionGraph(). Two measures recur:
// mainGroupOrder gives the nodes as raw addresses in engine order, and the allocator's audio free
// list is held against freeListBefore() to show that no bus leaked. Failure tests starve the
// allocator or plant a pedal that throws, then expect both measures back where they began.
std::vector<platform::Uuid> idsOf(const std::vector<std::shared_ptr<Pedal>>& pedals) {
    std::vector<platform::Uuid> ids;
    for (const auto& pedal : pedals) ids.push_back(pedal->id());
    return ids;
}

// Only the version is filled in. The chains and routers are optional fields, so a test has to
// assign them before it dereferences them.
FuzzmoorState rigRecord() {
    FuzzmoorState rig;
    rig.version = presetFormatVersion;
    return rig;
}

// A refused input must fail before the first node or bus is taken, so the failing rows also check
// that the session, the engine and the allocator are untouched.
TEST(FuzzmoorSessionGraphTest, ALiveInputIsCheckedAgainstTheEngineBeforeAnythingIsMade) {
    struct Case {
        std::string name;
        int inputs;
        int channel;
        // Empty means the build is expected to succeed; a value is the exact error that addBoard
        // must throw.
        std::optional<FuzzmoorError> error;
        // Compared only in rows without an error; the 0 in the failing rows is a filler.
        int readBus;
    };
    // Hardware inputs follow the outputs in the bus numbering, so channel 1 behind two outputs is
    // bus 2 + 1 = 3. Valid channels run from 0 to inputs - 1, which makes channel 2 of two the
    // first one out of range. With no inputs at all a different error is due, even for channel 0.
    const std::vector<Case> cases{
        {"channel 2 of two", 2, 2, FuzzmoorError::inputChannelOutOfRange(2, 2), 0},
        {"channel -1", 2, -1, FuzzmoorError::inputChannelOutOfRange(-1, 2), 0},
        {"no inputs at all", 0, 0, FuzzmoorError::liveInputRequiresInputChannels(), 0},
        {"channel 1 after two outputs", 2, 1, std::nullopt, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig rig([&c](brellin::SynthesisEngineConfig& config) { config.numInputChannels = c.inputs; },
                       InputSource::liveInput(c.channel));
        Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
        if (c.error) {
            // A plain try block is used because the caught error is compared by value with the
            // expected one, not just by type.
            try {
                fuzzmoor.addBoard();
                ADD_FAILURE() << "no error";
            } catch (const FuzzmoorError& error) {
                EXPECT_EQ(error, *c.error);
            }
            EXPECT_TRUE(fuzzmoor.boards.get().empty());
            EXPECT_TRUE(mainGroupOrder(rig.engine()).empty());
            // An equal free list shows that the check ran before any audio bus was allocated, or
            // at least that none stayed allocated.
            EXPECT_EQ(rig.engine().busAllocator().audioFreeList(), rig.freeListBefore());
            continue;
        }
        const auto board = fuzzmoor.addBoard();
        const auto& graph = fuzzmoor.sessionGraph();
        EXPECT_EQ(graph.feedWriter->inputBusIndex(), c.readBus);
        // A live input needs neither the test source nor its taps; either one here would mean that
        // both input paths had been built.
        EXPECT_EQ(graph.globalTestSource, nullptr);
        EXPECT_TRUE(graph.testLoopTaps.empty());
        // The assertion guards the front() call below, which is undefined on an empty vector.
        ASSERT_EQ(graph.inputPassThroughs.size(), 1u);
        // The cast gives null for a head of another type, so one comparison checks both the kind
        // of the node and that the graph holds the same object.
        EXPECT_EQ(std::dynamic_pointer_cast<HardwareInputPassThrough>(board->headInputNode()), graph.inputPassThroughs.front());
        // The feed writer must run before the board head that depends on it, and nothing else may
        // be in the group.
        EXPECT_EQ(mainGroupOrder(rig.engine()),
                  (std::vector<const void*>{graph.feedWriter.get(), board->headInputNode().get()}));
    }
}

// An unknown pedal kind must cost only its own place: the pedals around it are still built, the
// recipe keeps it, and one log line names it.
TEST(FuzzmoorSessionGraphTest, ChainsAreBuiltFromTheirRecipesWithUnknownKindsSkippedAloud) {
    SessionRig rig;
    Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
    LogCapture log;
    // The unknown kind sits between two known ones, so the build has to carry on past it rather
    // than stop there.
    fuzzmoor.assignPreBoardStates({pedalRecord(IdentityTestPedal::typeName), pedalRecord("No Such Pedal"),
                                   pedalRecord(WidenerTestPedal::typeName)});
    const auto board = fuzzmoor.addBoard();
    fuzzmoor.finalizeBoard(board);

    // A chain that ends in stereo is merged, so the feed stays one channel.
    const auto& graph = fuzzmoor.sessionGraph();
    ASSERT_NE(graph.preChainBoard, nullptr);
    EXPECT_EQ(graph.preChainBoard->width(), 1);
    // Three segments do not stand for the three recipes: they are the two known pedals plus the
    // closing merge. The skipped pedal leaves no segment.
    ASSERT_EQ(graph.preChainBoard->orderedSegments().size(), 3u);
    EXPECT_EQ(graph.preChainBoard->orderedSegments().back().kind, BoardSegment::Kind::mergeToMono);
    // The feed writer reads the chain's output bus, which is the merged one, and not the raw
    // input.
    EXPECT_EQ(graph.feedWriter->inputBusIndex(), static_cast<int>(graph.preChainBoard->outputBus().index));
    EXPECT_EQ(fuzzmoor.preBoardPedals().size(), 2u);
    // This counts the states of the chain as built, two, while the recipe checked next still has
    // three.
    EXPECT_EQ(fuzzmoor.preChainStates().size(), 2u);
    EXPECT_EQ(fuzzmoor.preBoardStates.get().size(), 3u) << "the recipe keeps what the build skipped";

    // Without post-board pedals the stages write the hardware outputs and no mix bus exists.
    EXPECT_FALSE(graph.postMixLeft);
    EXPECT_FALSE(graph.postMixRight);
    // Buses 0 and 1 are the two hardware outputs.
    EXPECT_EQ(board->outputMaster()->buses().outputLeftBus, 0);
    EXPECT_EQ(board->outputMaster()->buses().outputRightBus, 1);

    // The board is already finished at this point, so the new recipe is turned into a chain by the
    // explicit buildPostChain call.
    fuzzmoor.assignPostBoardStates({pedalRecord("Another Missing Pedal"), pedalRecord(IdentityTestPedal::typeName)});
    fuzzmoor.buildPostChain();
    ASSERT_NE(graph.postChain, nullptr);
    EXPECT_EQ(fuzzmoor.postBoardPedals().size(), 1u);
    // The whole log is compared, so an extra line, a repeated warning or a swapped order fails as
    // well.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"[Fuzzmoor] preset: skipping unknown pedal type No Such Pedal",
                                                     "[Fuzzmoor] preset: skipping unknown pedal type Another Missing Pedal"}));
}

// Each node has to run after the ones that feed it. The full order is compared address by address,
// first after buildRig and then again with a board added to the finished rig.
TEST(FuzzmoorSessionGraphTest, TheRigBuildPutsEveryNodeInSignalOrderAndANewBoardRightAfterTheFeedWriter) {
    SessionRig rig;
    Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
    FuzzmoorState record = rigRecord();
    record.preChain = {pedalRecord(IdentityTestPedal::typeName)};
    record.boards = {BoardState{.id = platform::Uuid::random(), .label = "A", .segments = {pedalSegment(NegatingTestPedal::typeName)}},
                     BoardState{.id = platform::Uuid::random(), .label = "B", .segments = {pedalSegment(IdentityTestPedal::typeName)}}};
    record.postChain = {pedalRecord(NegatingTestPedal::typeName)};
    fuzzmoor.buildRig(record);

    const auto& graph = fuzzmoor.sessionGraph();
    const auto boards = fuzzmoor.boards.get();
    ASSERT_EQ(boards.size(), 2u);
    // Each board in this test has exactly one pedal, so its head, that pedal and its output master
    // are its whole run. A second pedal would need more than front().
    auto boardRun = [](const std::shared_ptr<PedalBoard>& board) {
        return std::vector<const void*>{board->headInputNode().get(), board->pedals().front().get(),
                                        board->outputMaster().get()};
    };
    // These four nodes come ahead of every board: the test source, the tap into the pre-board
    // chain, the chain's pedal and the feed writer.
    std::vector<const void*> expected{graph.globalTestSource.get(), graph.preChainFeedTap.get(),
                                      fuzzmoor.preBoardPedals().front().get(), graph.feedWriter.get()};
    // Board B precedes A because each board is put directly after the feed writer, which pushes
    // the boards built earlier further back.
    for (const auto* node : boardRun(boards[1])) expected.push_back(node);
    for (const auto* node : boardRun(boards[0])) expected.push_back(node);
    // The post chain reads the mix of the boards, so its pedal and output node come last.
    expected.push_back(fuzzmoor.postBoardPedals().front().get());
    expected.push_back(graph.postChain->outputNode().get());
    EXPECT_EQ(mainGroupOrder(rig.engine()), expected);

    const auto added = fuzzmoor.addBoard();
    // The pedal is added before finalizeBoard, which completes the run with the output master that
    // boardRun reads.
    added->add(std::make_shared<IdentityTestPedal>());
    fuzzmoor.finalizeBoard(added);
    const auto run = boardRun(added);
    // Offset 4 is the place just after the feed writer, so the new board's three nodes go in ahead
    // of B's. The list grows from 12 entries to 15, and the post chain stays at the end.
    expected.insert(expected.begin() + 4, run.begin(), run.end());
    EXPECT_EQ(mainGroupOrder(rig.engine()), expected);
    // With a post chain present the stage writes the post-mix buses, unlike a rig without one,
    // where it writes outputs 0 and 1 directly.
    EXPECT_EQ(added->outputMaster()->buses().outputLeftBus, static_cast<int>(graph.postMixLeft->index));
    EXPECT_EQ(added->outputMaster()->buses().outputRightBus, static_cast<int>(graph.postMixRight->index));
}

// The order of allPedals is also the order in which the stop hooks run, so changing the listing
// changes the shutdown sequence.
TEST(FuzzmoorSessionGraphTest, AllPedalsListsTheChainsThenTheBoardsBySegmentThenTheRoutersAndStopGoesInThatOrder) {
    SessionRig rig;
    Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
    // While this registration is in scope, the identity pedal's type name builds a
    // HookRecordingPedal, so ordinary records produce pedals that log their hook calls.
    ScopedPedalRegistration hooks(PedalType(IdentityTestPedal::typeName), PedalKind::of<HookRecordingPedal>());
    const std::string kind = IdentityTestPedal::typeName;
    std::vector<PedalState> pedals;
    // The index of each record is its expected place in allPedals: 0 before the boards, 1 after
    // them, 2 to 5 in the board, 6 and 7 in the router.
    for (int k = 0; k < 8; ++k) pedals.push_back(pedalRecord(kind));

    FuzzmoorState record = rigRecord();
    record.preChain = {pedals[0]};
    record.postChain = {pedals[1]};
    // The parallel section lies between two serial pedals. Listing by segment gives 2, then branch
    // A's 3, branch B's 4, and last 5.
    record.boards = {BoardState{.id = platform::Uuid::random(),
                                .label = "One",
                                .segments = {pedals[2],
                                             ParallelSectionState{.branchA = {pedals[3]}, .branchB = {pedals[4]}, .mode = SplitMode::both},
                                             pedals[5]}}};
    record.routers = {ChainRouterState{.boardA = {pedals[6]}, .boardB = {pedals[7]}, .branchA = 1, .branchB = 1,
                                       .mergerLevelA = 1, .mergerLevelB = 1}};
    fuzzmoor.buildRig(record);
    std::vector<platform::Uuid> expected;
    for (const auto& pedal : pedals) expected.push_back(pedal.id);
    EXPECT_EQ(idsOf(fuzzmoor.allPedals()), expected);

    rig.start();
    // The call log is static and shared by all recording pedals, so whatever the build and the
    // start recorded is dropped before the stop is measured.
    HookRecordingPedal::calls().clear();
    fuzzmoor.stopEngine();
    EXPECT_FALSE(rig.engine().isRunning());
    std::vector<HookRecordingPedal::Call> calls;
    // One stop call for each pedal in listing order; a missing, repeated or reordered call makes
    // the two lists differ.
    for (const auto& id : expected) calls.push_back({"engineDidStop", id, true});
    EXPECT_EQ(HookRecordingPedal::calls(), calls);

    HookRecordingPedal::calls().clear();
    fuzzmoor.teardown();
    // The size is asserted first so that front() has an element to return.
    ASSERT_EQ(HookRecordingPedal::calls().size(), expected.size());
    EXPECT_EQ(HookRecordingPedal::calls().front().hook, "rigWillTeardown");
}

// Teardown divides the session's state in two: what belongs to the boards is cleared, while
// levels, mutes and the chain recipes survive for the next build.
TEST(FuzzmoorSessionGraphTest, TeardownResetsOnlyTheSoloAndBypassesAndLeavesNoNodeOrBusBehind) {
    SessionRig rig;
    Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
    int notified = 0;
    // The generic parameter lets one lambda observe properties of different value types; they all
    // add to the same counter.
    auto count = [&notified](const auto&) { ++notified; };
    std::vector<platform::Subscription> tokens;
    tokens.push_back(fuzzmoor.boards.subscribe(count));
    tokens.push_back(fuzzmoor.routers.subscribe(count));
    tokens.push_back(fuzzmoor.inputSource.subscribe(count));
    tokens.push_back(fuzzmoor.preBoardStates.subscribe(count));
    tokens.push_back(fuzzmoor.postBoardStates.subscribe(count));
    tokens.push_back(fuzzmoor.rigVolume.subscribe(count));
    tokens.push_back(fuzzmoor.rigMuted.subscribe(count));
    tokens.push_back(fuzzmoor.inputMuted.subscribe(count));
    tokens.push_back(fuzzmoor.activeBoardIndex.subscribe(count));
    tokens.push_back(fuzzmoor.rigBypassed.subscribe(count));
    // On an empty session teardown must publish nothing, even when called twice. The counter is
    // read before the rig is built, so later changes do not matter to it.
    fuzzmoor.teardown();
    fuzzmoor.teardown();
    EXPECT_EQ(notified, 0);
    EXPECT_TRUE(mainGroupOrder(rig.engine()).empty());

    FuzzmoorState record = rigRecord();
    record.preChain = {pedalRecord(WidenerTestPedal::typeName)};
    record.postChain = {pedalRecord(IdentityTestPedal::typeName)};
    record.boards = {BoardState{.id = platform::Uuid::random(), .label = "One", .segments = {pedalSegment(WidenerTestPedal::typeName)}}};
    record.routers = {ChainRouterState{.boardA = {pedalRecord(IdentityTestPedal::typeName)}, .boardB = {}, .branchA = 1,
                                       .branchB = 0, .mergerLevelA = 1, .mergerLevelB = 1}};
    fuzzmoor.buildRig(record);
    const auto board = fuzzmoor.boards.get().front();
    // From here each setting is moved to a value the test can tell apart, so that both the resets
    // and the kept values can be seen after teardown.
    fuzzmoor.selectBoard(board, 0.1);
    fuzzmoor.setBoardBypassed(board, true);
    fuzzmoor.setRigBypassed(true);
    fuzzmoor.setRigVolume(0.5);
    fuzzmoor.setRigMuted(true);
    fuzzmoor.setInputMuted(true);

    fuzzmoor.teardown();
    EXPECT_TRUE(mainGroupOrder(rig.engine()).empty());
    EXPECT_EQ(rig.engine().busAllocator().audioFreeList(), rig.freeListBefore());
    EXPECT_TRUE(fuzzmoor.boards.get().empty());
    EXPECT_TRUE(fuzzmoor.routers.get().empty());
    // The solo and both kinds of bypass are reset, since they refer to the boards that have just
    // gone.
    EXPECT_FALSE(fuzzmoor.activeBoardIndex.get());
    EXPECT_FALSE(fuzzmoor.rigBypassed.get());
    EXPECT_TRUE(fuzzmoor.bypassedBoards.get().empty());
    // The user's volume and mutes stay exactly as they were set.
    EXPECT_EQ(fuzzmoor.rigVolume.get(), 0.5);
    EXPECT_TRUE(fuzzmoor.rigMuted.get());
    EXPECT_TRUE(fuzzmoor.inputMuted.get());
    EXPECT_EQ(fuzzmoor.preBoardStates.get(), *record.preChain);
    EXPECT_EQ(fuzzmoor.postBoardStates.get(), *record.postChain);
    // No chain exists any more, yet the states still equal the recipe, so a capture after teardown
    // does not lose the pre-board pedals.
    EXPECT_EQ(fuzzmoor.preChainStates(), *record.preChain);
    const auto& graph = fuzzmoor.sessionGraph();
    EXPECT_FALSE(graph.feedBus || graph.feedWriter || graph.preChainBoard || graph.preChainFeedTap || graph.postChain ||
                 graph.postMixLeft || graph.globalTestSource || graph.globalTestBus);
    EXPECT_TRUE(graph.testLoopTaps.empty() && graph.outputMasters.empty());
}

/// Every piece of a rig: a pre-board chain ending in stereo, a board, a router and a post chain.
FuzzmoorState everyPieceRig() {
    FuzzmoorState record = rigRecord();
    // Ending on the widener makes the chain stereo, which adds the closing merge and one more step
    // that can run out of buses.
    record.preChain = {pedalRecord(IdentityTestPedal::typeName), pedalRecord(WidenerTestPedal::typeName)};
    record.boards = {BoardState{.id = platform::Uuid::random(),
                                .label = "One",
                                .segments = {pedalSegment(IdentityTestPedal::typeName),
                                             pedalSegment(WidenerTestPedal::typeName), MergeToMonoState{}}}};
    record.routers = {ChainRouterState{.boardA = {pedalRecord(IdentityTestPedal::typeName)},
                                       .boardB = {pedalRecord(NegatingTestPedal::typeName)},
                                       .branchA = 1, .branchB = 1, .mergerLevelA = 1, .mergerLevelB = 1}};
    record.postChain = {pedalRecord(IdentityTestPedal::typeName)};
    return record;
}

TEST(FuzzmoorSessionGraphTest, ABuildFailedAtAnyStepLeavesNoNodeAndEveryBusFree) {
    // Short of buses at every step that takes one: the test bus, the pre-board
    // chain and its closing merge, the feed, each board's head, pedals and
    // merge, the router, the post-mix buses and the post chain.
    int busesTaken = 0;
    {
        // A build with no shortage measures how many buses the rig holds; the number then sets the
        // range of the loop below.
        SessionRig rig;
        rig.fuzzmoor->buildRig(everyPieceRig());
        const auto before = rig.freeListBefore();
        const auto after = rig.engine().busAllocator().audioFreeList();
        // A bus counts when it was free before the build and is taken after it.
        for (std::size_t i = 0; i < before.size(); ++i) busesTaken += before[i] && !after[i] ? 1 : 0;
    }
    // Without this floor, a count of zero would leave the loop empty and the test would pass
    // without trying anything.
    ASSERT_GT(busesTaken, 10);
    // The last round leaves busesTaken - 1 buses, one short of what the finished rig holds, so
    // each round has to fail somewhere.
    for (int keep = 0; keep < busesTaken; ++keep) {
        SCOPED_TRACE("buses left: " + std::to_string(keep));
        SessionRig rig;
        {
            // The shortage ends with this inner block, before the free list is compared; buses
            // still withheld would look like a leak.
            BusShortage shortage(rig.engine().busAllocator(), keep);
            EXPECT_ANY_THROW(rig.fuzzmoor->buildRig(everyPieceRig()));
        }
        EXPECT_TRUE(mainGroupOrder(rig.engine()).empty());
        EXPECT_EQ(rig.engine().busAllocator().audioFreeList(), rig.freeListBefore());
    }

    // A kind whose graph cannot be built, in each place a pedal goes.
    const std::vector<std::pair<std::string, std::function<void(FuzzmoorState&)>>> places{
        {"pre-board chain", [](FuzzmoorState& r) { r.preChain->push_back(pedalRecord(ThrowingTestPedal::typeName)); }},
        {"board", [](FuzzmoorState& r) {
             // Position 1 puts the throwing pedal between the identity and the widener, so there
             // is a pedal before it that has to be undone.
             r.boards.front().segments.insert(r.boards.front().segments.begin() + 1, pedalSegment(ThrowingTestPedal::typeName));
         }},
        {"router", [](FuzzmoorState& r) { r.routers->front().boardB.push_back(pedalRecord(ThrowingTestPedal::typeName)); }},
        {"post chain", [](FuzzmoorState& r) { r.postChain->push_back(pedalRecord(ThrowingTestPedal::typeName)); }},
    };
    for (const auto& [place, spoil] : places) {
        SCOPED_TRACE(place);
        SessionRig rig;
        FuzzmoorState record = everyPieceRig();
        // The rest of the record stays valid, so the planted pedal is what stops the build, with
        // whatever was built before it to unwind.
        spoil(record);
        EXPECT_THROW(rig.fuzzmoor->buildRig(record), std::runtime_error);
        EXPECT_TRUE(mainGroupOrder(rig.engine()).empty());
        EXPECT_EQ(rig.engine().busAllocator().audioFreeList(), rig.freeListBefore());
    }
}

// A failed feed must take its half-built chain with it, or the retry would leave two chains in the
// engine.
TEST(FuzzmoorSessionGraphTest, AFeedBuiltAfterAFailedOneHoldsExactlyOnePreBoardChain) {
    SessionRig rig;
    Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
    fuzzmoor.assignPreBoardStates({pedalRecord(IdentityTestPedal::typeName)});
    {
        BusShortage shortage(rig.engine().busAllocator(), 3);  // test bus, feed bus, chain head: the pedal's bus fails
        EXPECT_ANY_THROW(fuzzmoor.addBoard());
    }
    const auto& graph = fuzzmoor.sessionGraph();
    // The test source outlives the failure and is reused, while the tap and the pre-board pedals
    // must be gone.
    EXPECT_EQ(mainGroupOrder(rig.engine()), (std::vector<const void*>{graph.globalTestSource.get()}));
    EXPECT_EQ(graph.preChainBoard, nullptr);
    // The buses are available again, so the same call now succeeds. A leftover from the first try
    // would show up as an extra node in the list below.
    const auto board = fuzzmoor.addBoard();
    EXPECT_EQ(mainGroupOrder(rig.engine()),
              (std::vector<const void*>{graph.globalTestSource.get(), graph.preChainFeedTap.get(),
                                        fuzzmoor.preBoardPedals().front().get(), graph.feedWriter.get(),
                                        board->headInputNode().get()}));
}

}  // namespace
}  // namespace fuzzmoor::test
