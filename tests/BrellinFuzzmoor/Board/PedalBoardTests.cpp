// Boards of the test pedal kinds on the pedal test rig: a feed writes the head
// bus, the pedals render, and the tests read the tail buses, the engine's node
// order (its node-tree mirror) and the bus allocator's free list.
#include "BrellinFuzzmoor/Board/BranchChain.h"
#include "BrellinFuzzmoor/Board/Merger.h"
#include "BrellinFuzzmoor/Board/ParallelSection.h"
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Board/SharedTail.h"
#include "BrellinFuzzmoor/Board/SplitMode.h"
#include "BrellinFuzzmoor/Board/Splitter.h"
#include "BrellinFuzzmoor/Board/StereoRouteCollector.h"
#include "BrellinFuzzmoor/Board/StereoSplitSection.h"
#include "BrellinFuzzmoor/FuzzmoorError.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinSynth/Binding/EngineAddError.h"
#include "BrellinSynth/Buses/BusAllocator.h"
#include "BrellinSynth/Buses/BusAllocatorError.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Nodes/Group.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "tests/BrellinFuzzmoor/Support/BusShortage.h"
#include "tests/BrellinFuzzmoor/Support/NodeOrder.h"
#include "tests/BrellinFuzzmoor/Support/PedalTestRig.h"
#include "tests/BrellinFuzzmoor/Support/TestPedalKinds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fuzzmoor::test {
namespace {

using brellin::AudioBus;
using brellin::Synthesizer;

// Builds boards of test pedals and checks the sound on the tail buses, the node order in the main
// group and the allocator's free list. BoardOnRig joins a board to a feed on its head bus,
// lastInput recomputes what that feed wrote last, and expectScaled compares a tail with it times a
// factor. BoardState is a snapshot that shows whether a refused or failed call left anything
// behind. The signal depends on the sample index alone, which is what lets the expected input be
// recomputed instead of recorded.
double sine(std::int64_t n) { return 0.5 * std::sin(2.0 * std::numbers::pi * 441.0 * static_cast<double>(n) / 48000.0); }

// The argument is converted to the Synthesizer base first, so pedals, feeds, splitters and mergers
// are all identified by the address of the same base part. A raw pointer to the derived type could
// differ from it.
const void* idOf(const std::shared_ptr<Synthesizer>& node) { return node.get(); }

/// A board on the rig, fed with `signal` through its head input node.
struct BoardOnRig {
    // Members are initialized in the order they are declared, so the clock exists by the time the
    // board is built from it. Moving the clock below the board would hand the board an empty
    // pointer.
    explicit BoardOnRig(PedalTestRig& rig, FeedSynth::Signal signal = sine)
        : rig(rig),
          clock(std::make_shared<brellin::BrellinClock>(rig.sharedEngine(), 120.0)),
          board(std::make_shared<PedalBoard>(rig.sharedEngine(), clock)) {
        // The feed can only be made after the board, since it writes to the head bus the board has
        // just allocated.
        feed = rig.addFeed(static_cast<int>(board->headBus().index), std::move(signal));
        // Makes the feed the node that the board's first pedal is placed behind, so the head bus
        // is written before the pedal reads it within a block.
        board->setHeadInputNode(feed);
    }

    /// The last block of `blocks`, for the left (or only) and the right tail.
    std::vector<std::vector<float>> settle(int blocks = 12) {
        // A mono board yields one entry and a stereo board two, so a test may read the second
        // entry only after making the board stereo.
        std::vector<int> buses{static_cast<int>(board->outputBus().index)};
        if (board->outputBusRight()) buses.push_back(static_cast<int>(board->outputBusRight()->index));
        // With the default of 12, 11 blocks run unheard and the twelfth is returned. The count
        // must be at least 1.
        rig.step(blocks - 1);
        return rig.render(1, buses);
    }

    PedalTestRig& rig;
    std::shared_ptr<brellin::BrellinClock> clock;
    std::shared_ptr<PedalBoard> board;
    std::shared_ptr<FeedSynth> feed;
};

/// The feed's last block, as the board heard it.
std::vector<double> lastInput(const PedalTestRig& rig, const std::shared_ptr<FeedSynth>& feed) {
    std::vector<double> x;
    // The window ends at the feed's current frame count, so this must be called after the render
    // being compared and before any further step. It also holds only for a feed that plays the
    // default sine.
    const std::int64_t end = feed->framesWritten();
    for (std::int64_t n = end - PedalTestRig::blockSize; n < end; ++n) x.push_back(sine(n));
    (void)rig;
    return x;
}

// An ASSERT inside a helper leaves only the helper, so the calling test goes on. It stops at the
// first wrong sample instead of reporting a whole block, and the tolerance leaves room for float
// rounding against the double-precision input.
void expectScaled(const std::vector<float>& out, const std::vector<double>& x, double factor, const std::string& what) {
    // Without equal sizes the loop below could read past the end of the output.
    ASSERT_EQ(out.size(), x.size()) << what;
    for (std::size_t k = 0; k < x.size(); ++k) ASSERT_NEAR(out[k], factor * x[k], 1e-5) << what << " sample " << k;
}

// ---- A new board -----------------------------------------------------------------

TEST(PedalBoardTest, ANewBoardIsMonoLabelledBoardWithItsHeadBusAsTailAndNoSegments) {
    PedalTestRig rig;
    // A true entry in the free list means the bus is free. The copy is taken before any board
    // exists and serves as the baseline for the last check.
    const std::vector<bool> before = rig.engine().busAllocator().audioFreeList();
    PedalBoard board(rig.sharedEngine(), nullptr);

    EXPECT_EQ(board.width(), 1);
    EXPECT_EQ(board.label(), "Board");
    // With no pedals the board's output is simply its input bus.
    EXPECT_EQ(board.outputBus(), board.headBus());
    EXPECT_FALSE(board.outputBusRight());
    EXPECT_EQ(board.allocatedBuses(), std::vector<AudioBus>{board.headBus()});
    EXPECT_TRUE(board.orderedSegments().empty());
    EXPECT_EQ(board.headBus().channelCount, 1);
    EXPECT_TRUE(before[static_cast<std::size_t>(board.headBus().index)]);
    EXPECT_FALSE(rig.engine().busAllocator().audioFreeList()[static_cast<std::size_t>(board.headBus().index)]);
    // This board has neither a node nor a head input, so there is no tail node. With a head input
    // set, that node is returned instead, as the teardown test shows.
    EXPECT_FALSE(board.tailNode());
    PedalBoard other(rig.sharedEngine(), nullptr);
    EXPECT_NE(other.id(), board.id());

    other.teardown();
    board.teardown();
    // Equal lists mean that both boards gave back their head buses.
    EXPECT_EQ(rig.engine().busAllocator().audioFreeList(), before);
}

TEST(PedalBoardTest, WithoutAFreeBusNoBoardIsMade) {
    PedalTestRig rig;
    brellin::BusAllocator& allocator = rig.engine().busAllocator();
    std::vector<AudioBus> taken;
    try {
        // The loop has no other end than the exception, which marks the point where no mono bus is
        // left.
        for (;;) taken.push_back(allocator.allocateAudioBus(1));
    } catch (const brellin::BusAllocatorError&) {
    }
    const std::vector<bool> before = allocator.audioFreeList();
    // A board allocates its head bus while being constructed, so the shortage surfaces as an
    // exception from the constructor and no board exists afterwards.
    EXPECT_THROW(PedalBoard(rig.sharedEngine(), nullptr), brellin::BusAllocatorError);
    EXPECT_EQ(allocator.audioFreeList(), before);
    for (const AudioBus& bus : taken) allocator.releaseAudioBus(bus);
}

// ---- Series pedals -----------------------------------------------------------------

struct SeriesCase {
    std::string name;
    // Factories rather than pedals, because a row may use one kind several times and each use must
    // be a separate node.
    std::vector<std::function<std::shared_ptr<Pedal>()>> kinds;
    // The product of the pedals' signs: three negations and one identity give -1.
    double factor;
};

std::shared_ptr<Pedal> negate() { return std::make_shared<NegatingTestPedal>(); }
std::shared_ptr<Pedal> identity() { return std::make_shared<IdentityTestPedal>(); }

TEST(PedalBoardTest, SeriesPedalsRunInSignalOrderEachReadingThePreviousTail) {
    const std::vector<SeriesCase> cases{
        {"negate", {negate}, -1.0},
        {"negate, negate", {negate, negate}, 1.0},
        {"negate, identity, negate, negate", {negate, identity, negate, negate}, -1.0},
    };
    for (const SeriesCase& c : cases) {
        SCOPED_TRACE(c.name);
        PedalTestRig rig;
        BoardOnRig on(rig);
        // The feed heads the expected order, since the board's first pedal goes behind it.
        std::vector<const void*> expectedOrder{idOf(on.feed)};
        AudioBus previousTail = on.board->outputBus();
        for (const auto& make : c.kinds) {
            auto pedal = make();
            on.board->add(pedal);
            // Read after the add, by which time the board's tail has moved on; the saved previous
            // tail is what the new pedal must read from.
            EXPECT_EQ(pedal->inputBus(), previousTail.index);
            EXPECT_EQ(pedal->outputBus(), on.board->outputBus().index);
            // Each pedal writes to a new bus, so the bus it reads keeps the previous pedal's
            // output.
            EXPECT_NE(on.board->outputBus(), previousTail);
            EXPECT_EQ(on.board->lastNode(), pedal);
            EXPECT_EQ(on.board->tailNode(), pedal);
            previousTail = on.board->outputBus();
            expectedOrder.push_back(idOf(pedal));
        }
        EXPECT_EQ(mainGroupOrder(rig.engine()), expectedOrder);
        ASSERT_EQ(on.board->orderedSegments().size(), c.kinds.size());
        for (std::size_t i = 0; i < c.kinds.size(); ++i) {
            EXPECT_EQ(on.board->orderedSegments()[i].kind, BoardSegment::Kind::pedal);
            EXPECT_EQ(on.board->orderedSegments()[i].pedal, on.board->pedals()[i]);
        }
        // One bus for each mono pedal plus the head bus: four pedals make five.
        EXPECT_EQ(on.board->allocatedBuses().size(), c.kinds.size() + 1);

        const auto out = on.settle();
        expectScaled(out[0], lastInput(rig, on.feed), c.factor, "tail");
    }
}

TEST(PedalBoardTest, AnAppendedPedalCarriesTheBoardsSampleRateEngineAndClock) {
    PedalTestRig rig;
    BoardOnRig on(rig);
    auto pedal = std::make_shared<IdentityTestPedal>();
    // Set to a rate unlike the rig's, so that the check below shows the board overwriting it and
    // not merely a matching default.
    pedal->setSampleRate(11025.0);
    on.board->add(pedal);
    EXPECT_EQ(pedal->sampleRate(), PedalTestRig::sampleRate);
    EXPECT_EQ(pedal->hostEngine(), rig.sharedEngine());
    EXPECT_EQ(pedal->clock(), on.clock);
}

TEST(PedalBoardTest, TheFirstMainLaneNodeGoesAfterTheAnchorElseTheHeadInputElseAtTheEndOfTheMainGroup) {
    PedalTestRig rig;
    const int busA = rig.newBus(), busB = rig.newBus();
    auto early = rig.addFeed(busA, sine);
    auto late = rig.addFeed(busB, sine);

    // Neither anchor nor head input is set here, so the pedal lands behind both feeds at the end
    // of the group.
    PedalBoard plain(rig.sharedEngine(), nullptr);
    auto atEnd = identity();
    plain.add(atEnd);
    EXPECT_EQ(mainGroupOrder(rig.engine()), (std::vector<const void*>{idOf(early), idOf(late), idOf(atEnd)}));

    PedalBoard fed(rig.sharedEngine(), nullptr);
    fed.setHeadInputNode(early);
    auto afterHead = identity();
    fed.add(afterHead);
    auto anchored = identity();
    PedalBoard withAnchor(rig.sharedEngine(), nullptr);
    // The head input is the late feed while the anchor passed below is the early one; the pedal
    // ends up behind the early one, so the anchor takes precedence.
    withAnchor.setHeadInputNode(late);
    withAnchor.add(anchored, early);
    // Once the board has a node of its own, the anchor no longer places anything.
    auto second = identity();
    withAnchor.add(second, late);
    // Both afterHead and anchored were placed directly behind the early feed. The later insertion,
    // anchored, pushes afterHead back, and second follows anchored although its anchor was the
    // late feed.
    EXPECT_EQ(mainGroupOrder(rig.engine()),
              (std::vector<const void*>{idOf(early), idOf(anchored), idOf(second), idOf(afterHead), idOf(late),
                                        idOf(atEnd)}));
    for (PedalBoard* board : {&plain, &fed, &withAnchor}) board->teardown();
}

// ---- Width ------------------------------------------------------------------------

TEST(PedalBoardTest, AWidenerMakesTheBoardStereoAndAMonoPedalAfterItRunsOncePerSide) {
    PedalTestRig rig;
    BoardOnRig on(rig);
    auto first = negate();
    auto widener = std::make_shared<WidenerTestPedal>();
    auto third = negate();

    on.board->add(first);
    EXPECT_EQ(on.board->width(), 1);
    on.board->add(widener);
    EXPECT_EQ(on.board->width(), 2);
    ASSERT_TRUE(on.board->outputBusRight());
    // Copied now, because adding the third pedal moves the tail to new buses.
    const AudioBus wideLeft = on.board->outputBus(), wideRight = *on.board->outputBusRight();
    EXPECT_EQ(widener->inputBus(), first->outputBus());
    // The board was still mono when the widener was added, so it has a single input.
    EXPECT_FALSE(widener->inputBusRight());
    on.board->add(third);
    EXPECT_EQ(on.board->width(), 2);
    EXPECT_EQ(third->inputBus(), wideLeft.index);
    EXPECT_EQ(third->inputBusRight(), std::optional<int>(static_cast<int>(wideRight.index)));
    ASSERT_TRUE(third->outputBusRight());
    EXPECT_EQ(on.board->outputBus().index, third->outputBus());
    EXPECT_EQ(on.board->outputBusRight()->index, *third->outputBusRight());
    // The head bus, one for the first pedal, two for the widener and two for the negating pedal
    // that runs per side: six in all.
    EXPECT_EQ(on.board->allocatedBuses().size(), 1u + 1u + 2u + 2u);

    // x, negated, widened to (-x, x), negated per side: (x, -x).
    const auto out = on.settle();
    const std::vector<double> x = lastInput(rig, on.feed);
    expectScaled(out[0], x, 1.0, "left");
    expectScaled(out[1], x, -1.0, "right");
}

TEST(PedalBoardTest, AStereoNativePedalOnAMonoBoardReadsTheMonoBusOnBothSides) {
    PedalTestRig rig;
    BoardOnRig on(rig);
    auto swapper = std::make_shared<SwapperTestPedal>();
    on.board->add(swapper);
    EXPECT_EQ(on.board->width(), 2);
    // An unset right input means the pedal takes the left bus for both sides.
    EXPECT_FALSE(swapper->inputBusRight());
    const auto out = on.settle();
    const std::vector<double> x = lastInput(rig, on.feed);
    // Both sides of the pedal hear x, so exchanging them still gives x on each output.
    expectScaled(out[0], x, 1.0, "left");
    expectScaled(out[1], x, 1.0, "right");
}

/// Everything a refused operation must leave as it was.
struct BoardState {
    AudioBus tail;
    std::optional<AudioBus> right;
    int width;
    std::size_t segments;
    std::vector<std::shared_ptr<Pedal>> pedals;
    std::vector<AudioBus> allocated;
    // Held as shared pointers, like the pedals above, so these nodes stay alive as long as the
    // snapshot does and a new node cannot turn up at one of their addresses.
    std::shared_ptr<Synthesizer> lastNode;
    std::vector<bool> freeList;
    // Raw addresses in render order, used for comparison only and not dereferenced.
    std::vector<const void*> nodes;

    // The initializers follow the order in which the fields are declared. A new field needs its
    // place here and its own check in expectSame, or a change to it goes unnoticed.
    static BoardState of(PedalBoard& board) {
        return {board.outputBus(),         board.outputBusRight(),
                board.width(),             board.orderedSegments().size(),
                board.pedals(),            board.allocatedBuses(),
                board.lastNode(),          board.engine()->busAllocator().audioFreeList(),
                mainGroupOrder(*board.engine())};
    }
    // Takes a second snapshot and compares field by field without stopping, so one failure lists
    // everything that changed. The free list covers the whole allocator, so buses taken or freed
    // by anyone else between the two snapshots also show up as a difference.
    void expectSame(PedalBoard& board) const {
        const BoardState now = of(board);
        EXPECT_EQ(now.tail, tail);
        EXPECT_EQ(now.right, right);
        EXPECT_EQ(now.width, width);
        EXPECT_EQ(now.segments, segments);
        EXPECT_EQ(now.pedals, pedals);
        EXPECT_EQ(now.allocated, allocated);
        EXPECT_EQ(now.lastNode, lastNode);
        EXPECT_EQ(now.freeList, freeList) << "a bus of the failed call stays taken";
        EXPECT_EQ(now.nodes, nodes) << "a node of the failed call stays in the engine";
    }
};

TEST(PedalBoardTest, AWidenerOnAStereoBoardIsRefusedAndChangesNothingButThePedalsOwnFields) {
    PedalTestRig rig;
    BoardOnRig on(rig);
    on.board->add(std::make_shared<WidenerTestPedal>());
    // Taken after the first widener, so the state to be preserved is that of a stereo board.
    const BoardState before = BoardState::of(*on.board);

    auto refused = std::make_shared<WidenerTestPedal>();
    try {
        on.board->add(refused);
        // Leaves the test at once, as the checks below make sense only for a refused pedal.
        FAIL() << "a second widener was taken";
    } catch (const FuzzmoorError& error) {
        EXPECT_EQ(error.kind(), FuzzmoorError::Kind::stereoWidthExceeded);
    }
    before.expectSame(*on.board);
    // The refused pedal already carries the board's rate, engine and clock: these are set before
    // the refusal and are not undone by it.
    EXPECT_EQ(refused->sampleRate(), PedalTestRig::sampleRate);
    EXPECT_EQ(refused->hostEngine(), rig.sharedEngine());
    EXPECT_EQ(refused->clock(), on.clock);
}

// ---- Merge to mono -------------------------------------------------------------------

TEST(PedalBoardTest, MergeToMonoDoesNothingOnAMonoBoard) {
    PedalTestRig rig;
    BoardOnRig on(rig);
    on.board->add(negate());
    const BoardState before = BoardState::of(*on.board);
    on.board->mergeToMono();
    before.expectSame(*on.board);
    // No merger was made, so calling merge on a board of unknown width is harmless to its signal
    // path.
    EXPECT_TRUE(on.board->routingNodes().empty());
}

TEST(PedalBoardTest, MergeToMonoSumsAStereoTailAtHalfEachIntoOneNewBus) {
    struct Case {
        std::string name;
        std::function<std::shared_ptr<Pedal>()> make;
        // Each side counts half. The widener gives 0.5x - 0.5x = 0, the stereo-native pedal 0.5x +
        // 0.5x = x.
        double factor;  // of the input, on the merged bus
    };
    const std::vector<Case> cases{
        {"widener: x and -x cancel", [] { return std::make_shared<WidenerTestPedal>(); }, 0.0},
        {"stereo-native: x and x", [] { return std::make_shared<SwapperTestPedal>(); }, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PedalTestRig rig;
        BoardOnRig on(rig);
        auto wide = c.make();
        on.board->add(wide);
        on.board->mergeToMono();

        EXPECT_EQ(on.board->width(), 1);
        EXPECT_FALSE(on.board->outputBusRight());
        ASSERT_EQ(on.board->routingNodes().size(), 1u);
        // Routing nodes are listed by a base type, so the cast is needed to reach the levels and
        // buses. It yields null for another kind of node, and the next line stops the test before
        // that is dereferenced.
        auto merger = std::dynamic_pointer_cast<Merger>(on.board->routingNodes()[0]);
        ASSERT_TRUE(merger);
        EXPECT_EQ(merger->levelA(), 0.5);
        EXPECT_EQ(merger->levelB(), 0.5);
        EXPECT_EQ(merger->inputBusA(), wide->outputBus());
        EXPECT_EQ(merger->inputBusB(), *wide->outputBusRight());
        // The merged bus has become the board's only tail, and the two wide buses serve as the
        // merger's inputs.
        EXPECT_EQ(merger->outputBus(), on.board->outputBus().index);
        EXPECT_EQ(on.board->lastNode(), merger);
        // The merge is recorded as a segment of its own, after the wide pedal's.
        ASSERT_EQ(on.board->orderedSegments().size(), 2u);
        EXPECT_EQ(on.board->orderedSegments()[1].kind, BoardSegment::Kind::mergeToMono);
        EXPECT_EQ(mainGroupOrder(rig.engine()), (std::vector<const void*>{idOf(on.feed), idOf(wide), idOf(merger)}));

        // A pedal after the merge is mono again.
        auto after = negate();
        on.board->add(after);
        EXPECT_EQ(after->inputBus(), merger->outputBus());
        EXPECT_FALSE(after->outputBusRight());
        const auto out = on.settle();
        // The added pedal negates the merged signal, hence the minus sign: the stereo-native row
        // expects -x, the widener row stays at 0.
        expectScaled(out[0], lastInput(rig, on.feed), -c.factor, "merged, then negated");
    }
}

// ---- Teardown ---------------------------------------------------------------------------

TEST(PedalBoardTest, TeardownRemovesEveryBoardNodeAndReturnsEveryBusButLeavesTheHeadInput) {
    PedalTestRig rig;
    // Taken before the board is made, so the final comparison also covers its head bus.
    const std::vector<bool> before = rig.engine().busAllocator().audioFreeList();
    BoardOnRig on(rig);
    auto tailNode = std::make_shared<IdentityTestPedal>();
    // The chain touches each way a board gains nodes and buses here: mono and stereo pedals, a
    // merge to mono, a parallel section with both lanes filled, and a pedal behind it.
    on.board->add(negate());
    on.board->add(std::make_shared<WidenerTestPedal>());
    on.board->add(negate());
    on.board->mergeToMono();
    auto section = on.board->split();
    section->branchA->add(identity());
    section->branchB->add(negate());
    section->branchA->add(identity());
    on.board->merge(*section);
    on.board->add(identity());
    // Renders with all nodes in place, so teardown takes them out of an engine that has already
    // been running them.
    on.settle(2);

    on.board->teardown();
    EXPECT_TRUE(on.board->branchChains().empty());
    // The test still holds the section, so its lanes outlive the teardown; they must be emptied
    // nonetheless, or they would go on claiming buses that are free again.
    EXPECT_TRUE(section->branchA->allocatedBuses().empty());
    EXPECT_EQ(rig.engine().busAllocator().audioFreeList(), before);
    EXPECT_EQ(mainGroupOrder(rig.engine()), std::vector<const void*>{idOf(on.feed)});
    EXPECT_TRUE(on.board->pedals().empty());
    EXPECT_TRUE(on.board->routingNodes().empty());
    EXPECT_TRUE(on.board->orderedSegments().empty());
    EXPECT_TRUE(on.board->allocatedBuses().empty());
    EXPECT_FALSE(on.board->lastNode());
    // With no node of its own left, the board reports its head input as the tail node.
    EXPECT_EQ(on.board->tailNode(), on.feed);
    rig.releaseRemoved();
    rig.step(2);  // the render runs on without the board's nodes
}

// ---- Failures hand back what the call took ----------------------------------------------

TEST(PedalBoardTest, AFailedOperationHandsBackItsBusesAndNodesAndLeavesTheBoardAsItWas) {
    enum class Failure { busShortage, engineRefuses };
    struct Case {
        std::string name;
        bool stereoFirst;   // the board is made stereo before the failing call
        // Two buses are needed for a stereo output and one for a mono output or a merge, so one
        // bus fewer than that is left. In the rows where the engine refuses the pedal, 100 leaves
        // enough that the allocator is not what fails.
        int freeBuses;      // left free for the failing call
        Failure failure;
        std::function<void(PedalBoard&)> call;
    };
    // Turns a pedal factory into a board call. The factory is captured by copy because the
    // returned function is used after this one has returned.
    const auto addKind = [](std::function<std::shared_ptr<Pedal>()> make) {
        return [make](PedalBoard& board) { board.add(make()); };
    };
    const auto widener = [] { return std::shared_ptr<Pedal>(std::make_shared<WidenerTestPedal>()); };
    const auto swapper = [] { return std::shared_ptr<Pedal>(std::make_shared<SwapperTestPedal>()); };
    const auto throwing = [] { return std::shared_ptr<Pedal>(std::make_shared<ThrowingTestPedal>()); };
    // The rows with one free bus are the telling ones: the left bus is taken, the right one fails,
    // and the left one must come back. With none free there would be nothing to hand back.
    const std::vector<Case> cases{
        {"mono pedal, no bus", false, 0, Failure::busShortage, addKind(negate)},
        {"widener, its right bus missing", false, 1, Failure::busShortage, addKind(widener)},
        {"stereo-native, its right bus missing", false, 1, Failure::busShortage, addKind(swapper)},
        {"mono pedal on a stereo board, its right bus missing", true, 1, Failure::busShortage, addKind(negate)},
        {"merge to mono, no bus", true, 0, Failure::busShortage, [](PedalBoard& board) { board.mergeToMono(); }},
        {"mono pedal the engine refuses", false, 100, Failure::engineRefuses, addKind(throwing)},
        {"the refused pedal on a stereo board", true, 100, Failure::engineRefuses, addKind(throwing)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PedalTestRig rig;
        const std::vector<bool> beforeBoard = rig.engine().busAllocator().audioFreeList();
        {
            BoardOnRig on(rig);
            // Gives the board a node and a second bus first, so a failed call has existing state
            // it could damage.
            on.board->add(negate());
            if (c.stereoFirst) on.board->add(std::make_shared<WidenerTestPedal>());
            {
                // Must come before the snapshot, because the shortage itself changes the free
                // list. For the same reason the comparison is made while it is still in force.
                BusShortage shortage(rig.engine().busAllocator(), c.freeBuses);
                const BoardState before = BoardState::of(*on.board);
                if (c.failure == Failure::busShortage)
                    EXPECT_THROW(c.call(*on.board), brellin::BusAllocatorError);
                else
                    EXPECT_THROW(c.call(*on.board), brellin::EngineAddError);
                before.expectSame(*on.board);
            }
            // The board still works after the failure.
            on.board->add(negate());
            on.settle(4);
            on.board->teardown();
            // Teardown leaves the head input in the engine, so the feed is removed by hand before
            // the main group can be expected to be empty.
            rig.engine().remove(on.feed);
        }
        // Compared with the list from before the board, which catches buses lost over the whole
        // life of the board and not just in the failing call.
        EXPECT_EQ(rig.engine().busAllocator().audioFreeList(), beforeBoard);
        EXPECT_TRUE(mainGroupOrder(rig.engine()).empty());
    }
}

// ---- Parallel sections ----------------------------------------------------------------

TEST(PedalBoardTest, AParallelSectionsNodesRunInTheOrderAppendedAndItsMergerFollowsTheLastOfThem) {
    struct Case {
        std::string name;
        std::string lanes;  // the lane of each appended pedal, in order
    };
    // BB leaves lane A empty, and the last row puts the merger directly behind the splitter.
    const std::vector<Case> cases{{"A, B, A", "ABA"}, {"B, B", "BB"}, {"both lanes empty", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PedalTestRig rig;
        BoardOnRig on(rig);
        auto first = negate();
        on.board->add(first);
        auto section = on.board->split();
        ASSERT_TRUE(section);
        // A new section's shared tail is its splitter, so the first pedal of either lane is placed
        // behind it.
        EXPECT_EQ(section->sharedTail->node, section->splitter);
        EXPECT_EQ(section->splitter->inputBus(), first->outputBus());
        std::vector<const void*> expected{idOf(on.feed), idOf(first), idOf(section->splitter)};
        for (const char lane : c.lanes) {
            auto pedal = identity();
            (lane == 'A' ? section->branchA : section->branchB)->add(pedal);
            // Both lanes move the same shared tail, so render order follows the order of the add
            // calls and not the lanes. ABA runs as splitter, A, B, A, merger; the signal still
            // stays in its lane because that depends on the buses.
            EXPECT_EQ(section->sharedTail->node, pedal);
            expected.push_back(idOf(pedal));
        }
        on.board->merge(*section);
        auto merger = std::dynamic_pointer_cast<Merger>(on.board->lastNode());
        ASSERT_TRUE(merger);
        // The merger reads whatever bus each lane ends on, which for an empty lane is the bus the
        // splitter writes for it.
        EXPECT_EQ(merger->inputBusA(), section->branchA->tailBusIndex());
        EXPECT_EQ(merger->inputBusB(), section->branchB->tailBusIndex());
        // Lanes are summed at full level, unlike mergeToMono, which takes half of each side.
        EXPECT_EQ(merger->levelA(), 1.0);
        EXPECT_EQ(merger->levelB(), 1.0);
        EXPECT_EQ(on.board->outputBus().index, merger->outputBus());
        auto last = identity();
        on.board->add(last);
        expected.push_back(idOf(merger));
        expected.push_back(idOf(last));
        EXPECT_EQ(mainGroupOrder(rig.engine()), expected);

        // The whole section counts as one segment, between the first and the last pedal.
        ASSERT_EQ(on.board->orderedSegments().size(), 3u);
        EXPECT_EQ(on.board->orderedSegments()[1].kind, BoardSegment::Kind::parallel);
        EXPECT_EQ(on.board->orderedSegments()[1].parallel, section);
        // The board's own pedal list holds the main lane only; lane pedals are found through the
        // branch chains.
        EXPECT_EQ(on.board->pedals(), (std::vector<std::shared_ptr<Pedal>>{first, last}));
        EXPECT_EQ(on.board->branchChains(), (std::vector<std::shared_ptr<BranchChain>>{section->branchA, section->branchB}));

        // Identity lanes (or empty ones, which pass the splitter's output
        // straight through) summed: -x on each, -2x.
        const auto out = on.settle();
        // Both lanes carry the negated input, so -x and -x add up to -2x in each of the three
        // rows.
        expectScaled(out[0], lastInput(rig, on.feed), -2.0, "merged");
    }
}

TEST(PedalBoardTest, LanePedalsAreWiredMonoAndCarryTheBoardsSampleRateEngineAndClock) {
    PedalTestRig rig;
    BoardOnRig on(rig);
    auto section = on.board->split();
    auto widener = std::make_shared<WidenerTestPedal>();
    // On the main lane this kind would make the board stereo; a lane stays mono, so it gets one
    // input and one output.
    section->branchB->add(widener);
    EXPECT_EQ(widener->sampleRate(), PedalTestRig::sampleRate);
    EXPECT_EQ(widener->hostEngine(), rig.sharedEngine());
    EXPECT_EQ(widener->clock(), on.clock);
    EXPECT_FALSE(widener->inputBusRight());
    EXPECT_FALSE(widener->outputBusRight());
    // The lane's starting bus and one output bus. A second output bus for the widener would make
    // it three.
    EXPECT_EQ(section->branchB->allocatedBuses().size(), 2u);
    on.board->merge(*section);
    EXPECT_EQ(on.board->width(), 1);
}

TEST(PedalBoardTest, TheSplitModeChoosesWhichLaneReachesTheMerger) {
    struct Case {
        SplitMode mode;
        // With both lanes open, x from lane A and -x from lane B cancel to 0, while a single lane
        // gives its own sign.
        double factor;  // lane A identity, lane B negating
    };
    for (const Case& c : {Case{SplitMode::a, 1.0}, Case{SplitMode::b, -1.0}, Case{SplitMode::both, 0.0}}) {
        SCOPED_TRACE(rawValue(c.mode));
        PedalTestRig rig;
        BoardOnRig on(rig);
        auto section = on.board->split();
        section->branchA->add(identity());
        section->branchB->add(negate());
        on.board->merge(*section);
        // Set after the section is closed, so the mode can be changed on a finished board.
        section->splitter->setMode(c.mode);
        const auto out = on.settle(24);
        expectScaled(out[0], lastInput(rig, on.feed), c.factor, "merged");
    }
}

TEST(PedalBoardTest, AParallelSectionOnAStereoBoardProcessesTheLeftTailAndLeavesTheRightOne) {
    PedalTestRig rig;
    BoardOnRig on(rig);
    on.board->add(std::make_shared<WidenerTestPedal>());
    // Copied before the section is opened, since merging it moves the left tail while the right
    // one has to stay on this very bus.
    const AudioBus left = on.board->outputBus(), right = *on.board->outputBusRight();
    auto section = on.board->split();
    // The splitter takes the left tail alone; the right side bypasses the section.
    EXPECT_EQ(section->splitter->inputBus(), left.index);
    section->branchA->add(negate());
    on.board->merge(*section);
    EXPECT_EQ(on.board->width(), 2);
    EXPECT_EQ(on.board->outputBusRight(), right);
    // (x, -x); the left through -x | x summed to 0.
    const auto out = on.settle();
    const std::vector<double> x = lastInput(rig, on.feed);
    // Lane A turns the left x into -x, empty lane B passes x, and the two cancel. The right side
    // keeps the widener's -x.
    expectScaled(out[0], x, 0.0, "left");
    expectScaled(out[1], x, -1.0, "right");
}

TEST(PedalBoardDeathTest, AppendingToTheMainLaneWhileASectionIsOpenIsCaught) {
    const std::vector<std::pair<std::string, std::function<void(PedalBoard&)>>> appends{
        {"a pedal", [](PedalBoard& board) { board.add(negate()); }},
        {"a merge to mono", [](PedalBoard& board) { board.mergeToMono(); }},
    };
    for (const auto& [name, append] : appends) {
        SCOPED_TRACE(name);
        // The statement runs in a child process that is expected to die, so the rig and the board
        // are built inside it. The text is matched against what the child prints to its error
        // output, so rewording that message breaks this test.
        EXPECT_DEATH(
            {
                PedalTestRig rig;
                PedalBoard board(rig.sharedEngine(), nullptr);
                board.split();
                append(board);
            },
            "close the open section");
    }
}

TEST(PedalBoardTest, AFailedSectionOperationHandsBackItsBusesAndNodes) {
    enum class Failure { busShortage, engineRefuses };
    struct Case {
        std::string name;
        // A split needs a bus for each lane, so with one free it fails after taking the first. A
        // merge or a lane pedal needs only one, so those rows leave none.
        int freeBuses;
        Failure failure;
        // Receives both the board and its open section; each row uses the one it works on.
        std::function<void(PedalBoard&, ParallelSection&)> call;
    };
    const std::vector<Case> cases{
        {"split, lane B's bus missing", 1, Failure::busShortage, [](PedalBoard& board, ParallelSection&) { board.split(); }},
        {"merge, no bus", 0, Failure::busShortage, [](PedalBoard& board, ParallelSection& s) { board.merge(s); }},
        {"lane pedal, no bus", 0, Failure::busShortage, [](PedalBoard&, ParallelSection& s) { s.branchA->add(negate()); }},
        {"lane pedal the engine refuses", 100, Failure::engineRefuses,
         [](PedalBoard&, ParallelSection& s) { s.branchB->add(std::make_shared<ThrowingTestPedal>()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PedalTestRig rig;
        const std::vector<bool> beforeBoard = rig.engine().busAllocator().audioFreeList();
        {
            BoardOnRig on(rig);
            on.board->add(negate());
            auto section = on.board->split();
            // Puts a pedal in lane A so that its tail and the shared tail have moved on from the
            // splitter before the failing call.
            section->branchA->add(identity());
            {
                // Taken before the snapshot, so the buses it holds count as part of the state to
                // be preserved.
                BusShortage shortage(rig.engine().busAllocator(), c.freeBuses);
                const BoardState before = BoardState::of(*on.board);
                // The snapshot describes the main lane only, so the lanes' pedals, tails and lists
                // are recorded separately from here on.
                const std::size_t lanePedals = section->branchA->pedals().size() + section->branchB->pedals().size();
                const int tailA = section->branchA->tailBusIndex(), tailB = section->branchB->tailBusIndex();
                // Should a failed lane add move the shared tail, the next lane pedal or the merger
                // would be placed behind a node that is not in the engine.
                const auto sharedNode = section->sharedTail->node;
                const std::size_t chains = on.board->branchChains().size(), routing = on.board->routingNodes().size();
                if (c.failure == Failure::busShortage)
                    EXPECT_THROW(c.call(*on.board, *section), brellin::BusAllocatorError);
                else
                    EXPECT_THROW(c.call(*on.board, *section), brellin::EngineAddError);
                // Also covers the free list and node order, which a failed lane call could alter
                // just as well as a main-lane one.
                before.expectSame(*on.board);
                EXPECT_EQ(section->branchA->pedals().size() + section->branchB->pedals().size(), lanePedals);
                EXPECT_EQ(section->branchA->tailBusIndex(), tailA);
                EXPECT_EQ(section->branchB->tailBusIndex(), tailB);
                EXPECT_EQ(section->sharedTail->node, sharedNode);
                EXPECT_EQ(on.board->branchChains().size(), chains);
                EXPECT_EQ(on.board->routingNodes().size(), routing);
            }
            // The section must still close after the failure, and the pedal that follows shows
            // that the main lane accepts nodes again.
            on.board->merge(*section);
            on.board->add(negate());
            on.settle(4);
            on.board->teardown();
            rig.engine().remove(on.feed);
        }
        // The list again equals the one from before the board, so neither the lanes nor the failed
        // call kept a bus.
        EXPECT_EQ(rig.engine().busAllocator().audioFreeList(), beforeBoard);
        EXPECT_TRUE(mainGroupOrder(rig.engine()).empty());
    }
}

// ---- Stereo sections -----------------------------------------------------------------

TEST(PedalBoardTest, AStereoSectionsNodesRunInTheOrderAppendedAndItsCollectorFollowsTheLastOfThem) {
    struct Case {
        std::string name;
        // Selects how the section is opened: a split starts from a mono board, an unzip from a
        // stereo one.
        bool unzip;
        std::string lanes;  // the lane of each appended pedal, in order
    };
    const std::vector<Case> cases{{"split: L, R, L", false, "LRL"}, {"split, both lanes empty", false, ""},
                                  {"unzip: R, L", true, "RL"}, {"unzip, both lanes empty", true, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PedalTestRig rig;
        BoardOnRig on(rig);
        std::vector<const void*> expected{idOf(on.feed)};
        // Unzipping is refused on a mono board, so these rows first widen it; the widener then
        // also belongs in the expected order.
        if (c.unzip) {
            auto widener = std::make_shared<WidenerTestPedal>();
            on.board->add(widener);
            expected.push_back(idOf(widener));
        }
        // Both calls return the same section type, so the rest of the test needs no further
        // distinction between them.
        auto section = c.unzip ? on.board->unzipStereo() : on.board->splitStereo();
        EXPECT_EQ(on.board->width(), c.unzip ? 2 : 1) << "the width waits for the section to close";
        expected.push_back(idOf(section->splitter()));
        for (const char lane : c.lanes) {
            auto pedal = identity();
            (lane == 'L' ? section->left() : section->right())->add(pedal);
            // As in a parallel section, nodes run in the order they were added: LRL gives left,
            // right, left behind the splitter.
            expected.push_back(idOf(pedal));
        }
        on.board->collectStereo(*section);
        // Stops here if closing made no collector, because the next lines dereference it.
        ASSERT_TRUE(section->collector());
        expected.push_back(idOf(section->collector()));
        EXPECT_EQ(mainGroupOrder(rig.engine()), expected);
        // An unzipped board was already at 2; a split board moves from 1 to 2 only at this point.
        EXPECT_EQ(on.board->width(), 2);
        EXPECT_EQ(on.board->outputBus().index, section->collector()->outputBusLeft());
        EXPECT_EQ(on.board->outputBusRight()->index, section->collector()->outputBusRight());
        // The route of a section on which none was set.
        EXPECT_EQ(section->route(), StereoRoute::stereo);
        // A section is listed under the kind it was opened as, so capture can tell a split from an
        // unzip.
        const auto& listed = c.unzip ? on.board->stereoUnzipSections() : on.board->stereoSplitSections();
        EXPECT_EQ(listed, std::vector<std::shared_ptr<StereoSplitSection>>{section});
        EXPECT_EQ(on.board->orderedSegments().back().kind,
                  c.unzip ? BoardSegment::Kind::stereoUnzip : BoardSegment::Kind::stereoSplit);
        EXPECT_EQ(on.board->orderedSegments().back().stereoSection, section);
    }
}

TEST(PedalBoardTest, AStereoSectionRoutesItsLanesOrItsDryTapToTheOutputs) {
    struct Case {
        std::string name;
        bool unzip;
        // None leaves the section at its own route, which the test expects to be stereo.
        std::optional<StereoRoute> routeBeforeClosing;
        // In the unzip row with the stereo route, the left lane turns x into -x and the empty
        // right lane passes -x, so both outputs are -x. Left only sends the left lane's -x to both
        // sides.
        double left, right;  // of the input
    };
    // The split feeds x to both lanes; the unzip gets (x, -x) from a widener,
    // so its dry tap is 0. The left lane negates.
    const std::vector<Case> cases{
        {"split, stereo", false, std::nullopt, -1.0, 1.0},
        {"split, left only set before closing", false, StereoRoute::leftOnly, -1.0, -1.0},
        {"split, bypass set before closing", false, StereoRoute::bypass, 1.0, 1.0},
        {"unzip, stereo", true, std::nullopt, -1.0, -1.0},
        {"unzip, bypass set before closing", true, StereoRoute::bypass, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PedalTestRig rig;
        BoardOnRig on(rig);
        if (c.unzip) on.board->add(std::make_shared<WidenerTestPedal>());
        auto section = c.unzip ? on.board->unzipStereo() : on.board->splitStereo();
        section->left()->add(negate());
        // No collector exists yet, so the section has to remember the route and apply it on
        // closing. The rendered factors show that it reaches the signal and not just the getter.
        if (c.routeBeforeClosing) section->setRoute(*c.routeBeforeClosing);
        on.board->collectStereo(*section);
        EXPECT_EQ(section->route(), c.routeBeforeClosing.value_or(StereoRoute::stereo));
        const auto out = on.settle();
        const std::vector<double> x = lastInput(rig, on.feed);
        // The right lane is empty in all rows, so only the left lane changes the signal; a route
        // that mixed up the lanes would show as a wrong sign here.
        expectScaled(out[0], x, c.left, "left");
        expectScaled(out[1], x, c.right, "right");
    }
}

TEST(PedalBoardTest, AStereoSectionOfTheWrongWidthIsRefusedAndChangesNothing) {
    struct Case {
        std::string name;
        bool stereoBoard;
        // Opens a section and drops the result, since the call is expected to throw.
        std::function<void(PedalBoard&)> open;
        FuzzmoorError::Kind kind;
    };
    const std::vector<Case> cases{
        {"split on a stereo board", true, [](PedalBoard& board) { board.splitStereo(); },
         FuzzmoorError::Kind::stereoWidthExceeded},
        {"unzip on a mono board", false, [](PedalBoard& board) { board.unzipStereo(); },
         FuzzmoorError::Kind::cannotUnzipMonoChain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PedalTestRig rig;
        BoardOnRig on(rig);
        // Makes the board too wide for a split; the unzip row leaves it mono.
        if (c.stereoBoard) on.board->add(std::make_shared<WidenerTestPedal>());
        const BoardState before = BoardState::of(*on.board);
        try {
            c.open(*on.board);
            // Without this, a section opened by mistake would skip the check in the catch block
            // and the test could go on.
            FAIL() << "opened";
        } catch (const FuzzmoorError& error) {
            EXPECT_EQ(error.kind(), c.kind);
        }
        before.expectSame(*on.board);
        // The lanes must not be listed either, as they are created along with a section.
        EXPECT_TRUE(on.board->branchChains().empty());
        // Not left open either: the main lane still takes pedals.
        on.board->add(negate());
    }
}

TEST(PedalBoardTest, AFailedStereoSectionOperationHandsBackItsBusesAndNodes) {
    enum class Failure { busShortage, engineRefuses };
    struct Case {
        std::string name;
        bool stereoBoard;
        bool sectionOpen;  // the call works on a split section already holding a pedal
        // A stereo section takes three buses, one for each lane and one for the dry tap, so with 2
        // free the third is missing and two must be handed back. Collecting takes two output
        // buses, so it fails halfway with 1 free.
        int freeBuses;
        Failure failure;
        // The section pointer is null in the rows that open no section beforehand, so their calls
        // must leave it alone.
        std::function<void(PedalBoard&, std::shared_ptr<StereoSplitSection>&)> call;
    };
    const std::vector<Case> cases{
        {"split, the dry tap's bus missing after both lane buses", false, false, 2, Failure::busShortage,
         [](PedalBoard& board, std::shared_ptr<StereoSplitSection>&) { board.splitStereo(); }},
        {"unzip, the dry tap's bus missing after both lane buses", true, false, 2, Failure::busShortage,
         [](PedalBoard& board, std::shared_ptr<StereoSplitSection>&) { board.unzipStereo(); }},
        {"collect, the right output's bus missing", false, true, 1, Failure::busShortage,
         [](PedalBoard& board, std::shared_ptr<StereoSplitSection>& s) { board.collectStereo(*s); }},
        {"right lane pedal, no bus", false, true, 0, Failure::busShortage,
         [](PedalBoard&, std::shared_ptr<StereoSplitSection>& s) { s->right()->add(negate()); }},
        {"left lane pedal the engine refuses", false, true, 100, Failure::engineRefuses,
         [](PedalBoard&, std::shared_ptr<StereoSplitSection>& s) { s->left()->add(std::make_shared<ThrowingTestPedal>()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PedalTestRig rig;
        const std::vector<bool> beforeBoard = rig.engine().busAllocator().audioFreeList();
        {
            BoardOnRig on(rig);
            // Only the unzip row needs this, because unzipping requires a stereo board.
            if (c.stereoBoard) on.board->add(std::make_shared<WidenerTestPedal>());
            std::shared_ptr<StereoSplitSection> open;
            if (c.sectionOpen) {
                open = on.board->splitStereo();
                // The lane already holds a pedal, so the failing call has lane state it could
                // disturb.
                open->left()->add(negate());
            }
            {
                BusShortage shortage(rig.engine().busAllocator(), c.freeBuses);
                const BoardState before = BoardState::of(*on.board);
                const std::size_t chains = on.board->branchChains().size();
                // Zero when no section is open; the matching check further down is then skipped.
                const std::size_t lanePedals = open ? open->left()->pedals().size() + open->right()->pedals().size() : 0;
                if (c.failure == Failure::busShortage)
                    EXPECT_THROW(c.call(*on.board, open), brellin::BusAllocatorError);
                else
                    EXPECT_THROW(c.call(*on.board, open), brellin::EngineAddError);
                before.expectSame(*on.board);
                if (open) {
                    EXPECT_EQ(open->left()->pedals().size() + open->right()->pedals().size(), lanePedals);
                }
                EXPECT_EQ(on.board->branchChains().size(), chains);
                // An open section is already listed before it is collected. A failed opening must
                // not add one, so the sum is 1 for rows that started with a section and 0 for the
                // others.
                EXPECT_TRUE(on.board->stereoSplitSections().size() + on.board->stereoUnzipSections().size() ==
                            (open ? 1u : 0u));
            }
            // The main lane takes no further nodes while a section is open, so it is closed before
            // the merge below.
            if (open) on.board->collectStereo(*open);
            // Works for every row: it merges the boards that ended up stereo and does nothing on
            // the one that stayed mono after its refused split.
            on.board->mergeToMono();
            on.settle(4);
            on.board->teardown();
            rig.engine().remove(on.feed);
        }
        // Together with the empty main group, this shows that failure, further use and teardown
        // balance out in buses and nodes alike.
        EXPECT_EQ(rig.engine().busAllocator().audioFreeList(), beforeBoard);
        EXPECT_TRUE(mainGroupOrder(rig.engine()).empty());
    }
}

// ---- What capture reads ---------------------------------------------------------------

TEST(PedalBoardTest, TheBoardShowsItsSegmentsLanePedalsSplitModesAndRoutesInSignalOrder) {
    PedalTestRig rig;
    BoardOnRig on(rig);
    auto p1 = negate();
    on.board->add(p1);
    auto parallel = on.board->split();
    // Lane A gets its two pedals with lane B's in between, to show below that each lane lists only
    // its own.
    auto a1 = identity(), b1 = negate(), a2 = identity();
    parallel->branchA->add(a1);
    parallel->branchB->add(b1);
    parallel->branchA->add(a2);
    on.board->merge(*parallel);
    // Changed after the merge, so reading it back through the segment shows the live splitter and
    // not a copy made when the section closed.
    parallel->splitter->setMode(SplitMode::b);
    auto stereo = on.board->splitStereo();
    auto r1 = identity();
    stereo->right()->add(r1);
    on.board->collectStereo(*stereo);
    // Changed after collecting, so the route too must be readable as it stands now.
    stereo->setRoute(StereoRoute::rightOnly);
    on.board->mergeToMono();

    const auto& segments = on.board->orderedSegments();
    // The five pedals and two sections collapse into four segments: the pedal, the parallel
    // section, the stereo split and the merge.
    ASSERT_EQ(segments.size(), 4u);
    EXPECT_EQ(segments[0].kind, BoardSegment::Kind::pedal);
    EXPECT_EQ(segments[0].pedal, p1);
    // An ASSERT, because the lines below go through the pointer that belongs to this kind of
    // segment and would be dereferencing nothing for another one.
    ASSERT_EQ(segments[1].kind, BoardSegment::Kind::parallel);
    EXPECT_EQ(segments[1].parallel->branchA->pedals(), (std::vector<std::shared_ptr<Pedal>>{a1, a2}));
    EXPECT_EQ(segments[1].parallel->branchB->pedals(), std::vector<std::shared_ptr<Pedal>>{b1});
    EXPECT_EQ(segments[1].parallel->splitter->mode(), SplitMode::b);
    // Guards the stereo section pointer in the same way.
    ASSERT_EQ(segments[2].kind, BoardSegment::Kind::stereoSplit);
    EXPECT_TRUE(segments[2].stereoSection->left()->pedals().empty());
    EXPECT_EQ(segments[2].stereoSection->right()->pedals(), std::vector<std::shared_ptr<Pedal>>{r1});
    EXPECT_EQ(segments[2].stereoSection->route(), StereoRoute::rightOnly);
    EXPECT_EQ(segments[3].kind, BoardSegment::Kind::mergeToMono);
    // One of the five pedals: the other four sit in lanes and are reached only through their
    // segments.
    EXPECT_EQ(on.board->pedals(), std::vector<std::shared_ptr<Pedal>>{p1});
}

}  // namespace
}  // namespace fuzzmoor::test
