// The stereo chain after the boards, on the pedal test rig: two feeds stand
// for the boards' output stages on the post-mix buses, the chain's pedals are
// the test kinds, and the tests read the hardware outputs 0 and 1, the
// engine's node order and the bus allocator's free list.
#include "BrellinFuzzmoor/Board/FeedPassThrough.h"
#include "BrellinFuzzmoor/Board/PostChain.h"
#include "BrellinFuzzmoor/Board/PostChainOutput.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinSynth/Binding/EngineAddError.h"
#include "BrellinSynth/Buses/BusAllocator.h"
#include "BrellinSynth/Buses/BusAllocatorError.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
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
#include <vector>

namespace fuzzmoor::test {
namespace {

using brellin::AudioBus;

// The value depends only on the sample index n, so nothing carries over from one call to the next;
// level is the peak.
double tone(std::int64_t n, double hz, double level) {
    return level * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(n) / PedalTestRig::sampleRate);
}

/// A post chain on the rig whose mix buses carry two unrelated tones, so any
/// mix-up of the sides shows.
struct ChainOnRig {
    // Members are built in the order they are declared below, and the snapshot depends on it:
    // freeBefore is read once both mix buses are taken and before the chain exists. With fed false
    // no feed is added, so nothing here writes to the mix buses.
    explicit ChainOnRig(bool fed = true)
        : clock(std::make_shared<brellin::BrellinClock>(rig.sharedEngine(), 120.0)),
          mixLeft(rig.newBus()),
          mixRight(rig.newBus()),
          freeBefore(rig.engine().busAllocator().audioFreeList()),
          chain(rig.sharedEngine(), clock, mixLeft, mixRight) {
        if (!fed) return;
        // Left goes in before right, and feedOrder() relies on the vector having the same order as
        // the engine. Both feeds are in place before a test appends its first pedal, so they head
        // every expected node order.
        feeds.push_back(rig.addFeed(mixLeft, [](std::int64_t n) { return tone(n, 441.0, 0.5); }));
        feeds.push_back(rig.addFeed(mixRight, [](std::int64_t n) { return tone(n, 1234.0, 0.3); }));
    }

    /// The node order before the chain's own nodes.
    std::vector<const void*> feedOrder() const {
        // Bare addresses let feeds, pedals and the output node share one list and be compared by
        // identity, whatever their types.
        std::vector<const void*> order;
        for (const auto& feed : feeds) order.push_back(feed.get());
        return order;
    }

    // Declared first because the clock, the buses and the chain are all made from it; it is
    // therefore also destroyed last.
    PedalTestRig rig;
    std::shared_ptr<brellin::BrellinClock> clock;
    int mixLeft;
    int mixRight;
    /// With the mix buses taken: what a torn-down chain leaves.
    std::vector<bool> freeBefore;
    PostChain chain;
    std::vector<std::shared_ptr<FeedSynth>> feeds;
};

/// Each output against a weighted sum of both mix buses, sample for sample.
struct Weights {
    // One output as a row of the mix: {0.0, -1.0} means the right mix negated, with nothing from
    // the left.
    double fromLeft;
    double fromRight;
};

// The ASSERTs leave only this helper, not the calling test, so a mismatch reports its first bad
// sample and the caller goes on to the other output. The tolerance leaves room for float rounding,
// while the tones peak at 0.5 and 0.3, so a swapped side or a wrong sign goes far past it.
void expectOutput(const std::vector<float>& out, const std::vector<float>& mixLeft,
                  const std::vector<float>& mixRight, Weights w, const std::string& what) {
    ASSERT_EQ(out.size(), mixLeft.size());
    for (std::size_t k = 0; k < out.size(); ++k)
        ASSERT_NEAR(out[k], w.fromLeft * mixLeft[k] + w.fromRight * mixRight[k], 1e-6) << what << " sample " << k;
}

// Each call makes a fresh pedal and returns it as the base type, so these functions can stand
// directly in the case tables.
std::shared_ptr<Pedal> negate() { return std::make_shared<NegatingTestPedal>(); }
std::shared_ptr<Pedal> widener() { return std::make_shared<WidenerTestPedal>(); }
std::shared_ptr<Pedal> swapper() { return std::make_shared<SwapperTestPedal>(); }

// ---- Wiring and sound ------------------------------------------------------------

TEST(PostChainTest, AnEmptyChainWithItsOutputCopiesTheMixBusesToOutputsZeroAndOne) {
    // With no pedal appended the tails are the mix buses themselves, and the output node must read
    // straight from them.
    ChainOnRig on;
    EXPECT_EQ(on.chain.tailLeft(), on.mixLeft);
    EXPECT_EQ(on.chain.tailRight(), on.mixRight);
    on.chain.attachOutput();

    const auto& output = on.chain.outputNode();
    // An ASSERT, because the lines below dereference the node.
    ASSERT_TRUE(output);
    EXPECT_EQ(on.chain.lastNode(), output);
    EXPECT_EQ(output->leftInputBus(), on.mixLeft);
    EXPECT_EQ(output->rightInputBus(), on.mixRight);
    EXPECT_EQ(output->leftOutputBus(), 0);
    EXPECT_EQ(output->rightOutputBus(), 1);
    // The output node writes to the fixed buses 0 and 1, so attaching it takes nothing from the
    // allocator.
    EXPECT_TRUE(on.chain.allocatedBuses().empty());
    std::vector<const void*> expected = on.feedOrder();
    expected.push_back(output.get());
    EXPECT_EQ(mainGroupOrder(on.rig.engine()), expected);

    // A second output node would copy the mix again and outlive the teardown.
    on.chain.attachOutput();
    EXPECT_EQ(on.chain.outputNode(), output);
    EXPECT_EQ(mainGroupOrder(on.rig.engine()), expected);

    on.rig.step(2);
    expectOutput(on.rig.bus(0), on.rig.bus(on.mixLeft), on.rig.bus(on.mixRight), {1.0, 0.0}, "output 0");
    expectOutput(on.rig.bus(1), on.rig.bus(on.mixLeft), on.rig.bus(on.mixRight), {0.0, 1.0}, "output 1");
}

TEST(PostChainTest, EveryPedalRunsOnBothSidesAsItsChannelKindReadsThem) {
    struct Case {
        std::string name;
        // Factories rather than pedals: each pedal is made inside its own case, for that case's
        // engine.
        std::vector<std::function<std::shared_ptr<Pedal>()>> kinds;
        Weights left, right;
    };
    // The weights follow the mix pair (L, R) through the pedals in order. Negate then swap gives
    // (-L, -R), then (-R, -L), so the left row is {0, -1} and the right row {-1, 0}. Widener then
    // negate gives (L, -L), then (-L, L).
    const std::vector<Case> cases{
        {"mono: each side negated by its own instance", {negate}, {-1.0, 0.0}, {0.0, -1.0}},
        {"stereo-native: the sides swapped", {swapper}, {0.0, 1.0}, {1.0, 0.0}},
        // Built as the channel model has it: a widener reads the left tail
        // only, so the right half of the mix is dropped here.
        {"widener: (L, -L), the right mix dropped", {widener}, {1.0, 0.0}, {-1.0, 0.0}},
        {"negate, then swap", {negate, swapper}, {0.0, -1.0}, {-1.0, 0.0}},
        {"widener, then negate per side", {widener, negate}, {-1.0, 0.0}, {1.0, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChainOnRig on;
        std::vector<const void*> expected = on.feedOrder();
        for (const auto& make : c.kinds) {
            auto pedal = make();
            // Set beforehand so that the rate check below shows the append replacing a pedal's own
            // rate with the rig's.
            pedal->setSampleRate(11025.0);
            // Read before the append, which moves the tails: the old pair must become the pedal's
            // inputs, and its outputs the new pair.
            const int left = on.chain.tailLeft(), right = on.chain.tailRight();
            on.chain.appendPedal(pedal);
            EXPECT_EQ(pedal->inputBus(), left);
            // The right input is set for every kind, even for the widener, which does not listen
            // to it.
            EXPECT_EQ(pedal->inputBusRight(), std::optional<int>(right));
            ASSERT_TRUE(pedal->outputBusRight());
            EXPECT_EQ(on.chain.tailLeft(), pedal->outputBus());
            EXPECT_EQ(on.chain.tailRight(), *pedal->outputBusRight());
            EXPECT_EQ(on.chain.lastNode(), pedal);
            EXPECT_EQ(pedal->sampleRate(), PedalTestRig::sampleRate);
            EXPECT_EQ(pedal->hostEngine(), on.rig.sharedEngine());
            EXPECT_EQ(pedal->clock(), on.clock);
            expected.push_back(pedal.get());
        }
        // Each pedal takes a left and a right output bus whatever its kind, so the two-pedal cases
        // hold four.
        EXPECT_EQ(on.chain.allocatedBuses().size(), 2 * c.kinds.size());
        on.chain.attachOutput();
        EXPECT_EQ(on.chain.outputNode()->leftInputBus(), on.chain.tailLeft());
        EXPECT_EQ(on.chain.outputNode()->rightInputBus(), on.chain.tailRight());
        expected.push_back(on.chain.outputNode().get());
        EXPECT_EQ(mainGroupOrder(on.rig.engine()), expected);

        on.rig.step(4);
        // The pedals write to buses of their own, so the mix buses still carry the plain tones and
        // serve as the reference for both outputs.
        const std::vector<float> mixLeft = on.rig.bus(on.mixLeft), mixRight = on.rig.bus(on.mixRight);
        expectOutput(on.rig.bus(0), mixLeft, mixRight, c.left, "output 0");
        expectOutput(on.rig.bus(1), mixLeft, mixRight, c.right, "output 1");
    }
}

TEST(PostChainTest, AMonoPedalRunsTwiceSoTheNoiseKindGivesTwoDifferentSides) {
    ChainOnRig on(false);  // silent mix: all the outputs carry is each instance's noise
    on.chain.appendPedal(std::make_shared<NoiseTestPedal>());
    on.chain.attachOutput();
    const auto out = on.rig.render(4, {0, 1});

    // Sums of squares give each side's level, and the sum of products shows how alike the sides
    // are.
    double left = 0.0, right = 0.0, cross = 0.0;
    for (std::size_t k = 0; k < out[0].size(); ++k) {
        left += out[0][k] * out[0][k];
        right += out[1][k] * out[1][k];
        cross += out[0][k] * out[1][k];
    }
    // Uniform noise at a quarter's amplitude: an RMS of 0.25 / sqrt(3) on each side.
    const double expectedRms = NoiseTestPedal::noiseAmplitude / std::sqrt(3.0);
    // Uniform noise within ±a has an RMS of a / sqrt(3); for 0.25 that is about 0.144, so a side
    // passes between roughly 0.130 and 0.159.
    const double n = static_cast<double>(out[0].size());
    EXPECT_NEAR(std::sqrt(left / n), expectedRms, 0.1 * expectedRms);
    EXPECT_NEAR(std::sqrt(right / n), expectedRms, 0.1 * expectedRms);
    // Dividing by both levels makes this a correlation: 1 if both sides carry the same noise, near
    // 0 if they are independent.
    EXPECT_LT(std::abs(cross) / std::sqrt(left * right), 0.1) << "the two sides are one instance's noise";
}

TEST(PostChainTest, TheFirstPedalGoesAtTheEndOfTheMainGroupAndEveryLaterNodeRightAfterTheChainsLast) {
    ChainOnRig on;
    // Stand-ins for board stages, added at the tail before and between the chain's nodes.
    auto before = std::make_shared<FeedPassThrough>(FeedPassThrough::Parameters{on.mixLeft, on.rig.newBus()});
    // In the group before the chain has any node, so the first pedal, added at the end, lands
    // after it.
    on.rig.addAtTail(before);
    auto first = negate();
    on.chain.appendPedal(first);
    auto later = std::make_shared<FeedPassThrough>(FeedPassThrough::Parameters{on.mixRight, on.rig.newBus()});
    // Now the end of the group is no longer the end of the chain. A second pedal added at the
    // group's tail would land after this node instead of right behind the first pedal.
    on.rig.addAtTail(later);
    auto second = swapper();
    on.chain.appendPedal(second);
    on.chain.attachOutput();

    std::vector<const void*> expected = on.feedOrder();
    // The casts give the list a single element type. The order to expect is feeds, before, first,
    // second, output, later.
    for (const void* node : {static_cast<const void*>(before.get()), static_cast<const void*>(first.get()),
                             static_cast<const void*>(second.get()),
                             static_cast<const void*>(on.chain.outputNode().get()),
                             static_cast<const void*>(later.get())})
        expected.push_back(node);
    EXPECT_EQ(mainGroupOrder(on.rig.engine()), expected);
}

// ---- Teardown and failures -----------------------------------------------------------

TEST(PostChainTest, TeardownRemovesTheChainsNodesAndReturnsItsBusesAndTheOutputsFallSilent) {
    ChainOnRig on;
    on.chain.appendPedal(negate());
    on.chain.appendPedal(widener());
    on.chain.attachOutput();
    on.rig.step(2);
    // Kept from before the teardown to compare with afterwards; the copied shared pointer also
    // keeps the last node alive, so its address cannot be reused by another object.
    const int tailLeft = on.chain.tailLeft(), tailRight = on.chain.tailRight();
    const auto lastNode = on.chain.lastNode();

    on.chain.teardown();
    EXPECT_EQ(on.rig.engine().busAllocator().audioFreeList(), on.freeBefore);
    EXPECT_EQ(mainGroupOrder(on.rig.engine()), on.feedOrder());
    EXPECT_TRUE(on.chain.pedals().empty());
    EXPECT_TRUE(on.chain.allocatedBuses().empty());
    EXPECT_FALSE(on.chain.outputNode());
    // Its owner drops the chain next; nothing resets what it last pointed at.
    EXPECT_EQ(on.chain.tailLeft(), tailLeft);
    EXPECT_EQ(on.chain.tailRight(), tailRight);
    EXPECT_EQ(on.chain.lastNode(), lastNode);

    // One more step after the removed nodes are released, so the outputs are read from a run
    // without the chain. The feeds still play into the mix buses, so exact zeros show that nothing
    // carries the mix to the outputs any more.
    on.rig.releaseRemoved();
    on.rig.step();
    for (const int output : {0, 1})
        for (const float sample : on.rig.bus(output)) ASSERT_EQ(sample, 0.0f) << "output " << output;
}

TEST(PostChainTest, AFailedAppendHandsBackItsBusesAndLeavesTheChainAsItWas) {
    enum class Failure { busShortage, engineRefuses };
    struct Case {
        std::string name;
        bool pedalFirst;  // the chain holds a pedal before the failing call
        // A pedal needs two buses: 0 fails on the left one, 1 on the right one after the left is
        // already taken, and 100 leaves plenty, so that only the engine's refusal can fail the
        // call.
        int freeBuses;    // left free for the failing call
        Failure failure;
        std::function<std::shared_ptr<Pedal>()> make;
    };
    const auto throwing = [] { return std::shared_ptr<Pedal>(std::make_shared<ThrowingTestPedal>()); };
    const std::vector<Case> cases{
        {"no bus", true, 0, Failure::busShortage, negate},
        {"the right bus missing", true, 1, Failure::busShortage, negate},
        {"the right bus missing on an empty chain", false, 1, Failure::busShortage, swapper},
        {"the engine refuses the pedal", true, 100, Failure::engineRefuses, throwing},
        {"the engine refuses the first pedal", false, 100, Failure::engineRefuses, throwing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChainOnRig on;
        // Appended before the shortage begins, so this pedal gets its buses normally.
        if (c.pedalFirst) on.chain.appendPedal(negate());
        {
            // Lasts only to the end of this block, since the append after it needs two free buses
            // again. The snapshots below are taken with the shortage in place, so they differ from
            // the later state only by what the failed call leaves behind.
            BusShortage shortage(on.rig.engine().busAllocator(), c.freeBuses);
            const std::vector<bool> freeList = on.rig.engine().busAllocator().audioFreeList();
            const std::vector<const void*> nodes = mainGroupOrder(on.rig.engine());
            const std::vector<AudioBus> allocated = on.chain.allocatedBuses();
            const std::vector<std::shared_ptr<Pedal>> pedals = on.chain.pedals();
            const int tailLeft = on.chain.tailLeft(), tailRight = on.chain.tailRight();
            const auto lastNode = on.chain.lastNode();
            if (c.failure == Failure::busShortage)
                EXPECT_THROW(on.chain.appendPedal(c.make()), brellin::BusAllocatorError);
            else
                EXPECT_THROW(on.chain.appendPedal(c.make()), brellin::EngineAddError);
            // The whole list is compared, not a count, so returning the wrong bus would show as
            // well.
            EXPECT_EQ(on.rig.engine().busAllocator().audioFreeList(), freeList)
                << "a bus of the failed call stays taken";
            EXPECT_EQ(mainGroupOrder(on.rig.engine()), nodes) << "a node of the failed call stays in the engine";
            EXPECT_EQ(on.chain.allocatedBuses(), allocated);
            EXPECT_EQ(on.chain.pedals(), pedals);
            EXPECT_EQ(on.chain.tailLeft(), tailLeft);
            EXPECT_EQ(on.chain.tailRight(), tailRight);
            EXPECT_EQ(on.chain.lastNode(), lastNode);
        }
        // The chain still works after the failure: one negation per pedal that got in.
        on.chain.appendPedal(swapper());
        on.chain.attachOutput();
        on.rig.step(4);
        // With a pedal first, the negated pair (-L, -R) is swapped to (-R, -L), so output 0
        // expects {0, -1}; without one it is (R, L) and {0, 1}. A failed pedal still wired in
        // would break these sums.
        const double sign = c.pedalFirst ? -1.0 : 1.0;
        const std::vector<float> mixLeft = on.rig.bus(on.mixLeft), mixRight = on.rig.bus(on.mixRight);
        expectOutput(on.rig.bus(0), mixLeft, mixRight, {0.0, sign}, "output 0");
        expectOutput(on.rig.bus(1), mixLeft, mixRight, {sign, 0.0}, "output 1");
        // Teardown after a failed append must still end at the starting state, with each bus
        // returned and only the feeds left in the group.
        on.chain.teardown();
        EXPECT_EQ(on.rig.engine().busAllocator().audioFreeList(), on.freeBefore);
        EXPECT_EQ(mainGroupOrder(on.rig.engine()), on.feedOrder());
    }
}

}  // namespace
}  // namespace fuzzmoor::test
