/*
 * Follows adds, removals and scheduled starts from the calling thread to the render and back. A
 * call updates the mirror and the binding and queues an event; the next rendered block applies it
 * to the node tree; references the render lets go of pass through a free queue and are released on
 * the free worker. Tests therefore go in the order call, step, drain, and a check between two of
 * these tells which stage did the work. The rendered buses show the result, since writers on one
 * bus add up.
 */
#include "BrellinSynth/Binding/EngineAddError.h"
#include "BrellinSynth/Engine/Nodes/NodeTreeMirror.h"
#include "Platform/SerialQueue.h"
#include "Platform/NumberText.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SynthesizerTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

TEST(NodeSchedulingTest, RemovingAPersistentGroupIsRefusedWithAWarning) {
    LogCapture log;
    EngineRig rig;
    EXPECT_FALSE(rig.engine->remove(rig.engine->mainGroup()));
    EXPECT_FALSE(rig.engine->remove(rig.engine->rootGroup()));
    EXPECT_EQ(log.lines(), (std::vector<std::string>(2, "[Brellin] Warning: ignoring remove() of persistent Group")));
}

TEST(NodeSchedulingTest, RemovingASynthNotInTheTreeOnlyGivesBackItsReference) {
    EngineRig rig;
    rig.engine->start();
    auto stranger = std::make_shared<ConstantWriter>(5, 1.0f);
    // true means the request was queued, not that the synthesizer was found: the search happens in
    // the render, which meets no such node and only passes the removal's own reference on to be
    // freed.
    EXPECT_TRUE(rig.engine->remove(stranger));
    rig.driver->step(1);
    // Draining on the free worker keeps releases on that thread, and the sync makes sure they are
    // done before the count is read.
    rig.engine->freeWorker().sync([&] { rig.engine->drainReleaseQueues(); });
    EXPECT_EQ(stranger.use_count(), 1);
    EXPECT_EQ(rig.engine->synthesizerCount(), 0);
}

TEST(NodeSchedulingTest, RemoveThenReAddLeavesTheSynthInTheTreeOnce) {
    EngineRig rig;
    rig.engine->start();
    auto synth = std::make_shared<ConstantWriter>(5, 1.0f);
    rig.engine->add(synth);
    rig.driver->step(1);
    rig.engine->remove(synth);
    rig.engine->add(synth);
    rig.driver->step(1);
    // Both events fall into one block and are applied in order. Writers add to the bus, so a
    // second node would show as 2.0 on bus 5.
    EXPECT_EQ(rig.engine->synthesizerCount(), 1);
    EXPECT_EQ(rig.engine->mainGroup()->count(), 1);
    EXPECT_EQ(rig.bus(5), std::vector<float>(512, 1.0f));
}

TEST(NodeSchedulingTest, AFullQueueRefusesAndCounts) {
    EngineRig rig([](SynthesisEngineConfig& c) { c.eventQueueCapacity = 2; });
    SynthesisEngine& engine = *rig.engine;
    engine.start();  // a stopped engine applies edits directly and never fills its queue
    engine.add(std::make_shared<ConstantWriter>(5, 1.0f));
    engine.add(std::make_shared<ConstantWriter>(5, 1.0f));
    auto refused = std::make_shared<ConstantWriter>(5, 1.0f);
    try {
        // No block is rendered in this test, so the two adds above fill both slots and stay there.
        engine.add(refused);
        ADD_FAILURE() << "no error";
    } catch (const EngineAddError& error) {
        EXPECT_EQ(error.kind(), EngineAddError::Kind::pendingQueueFull);
    }
    // A removal needs a slot too, so it is refused and counted like the add, which makes two
    // drops.
    EXPECT_FALSE(engine.remove(refused));
    EXPECT_EQ(engine.pendingQueueDroppedCount(), 2u);
    // The refused add has to be taken back on the control side as well, or the mirror would list a
    // node the render never gets.
    EXPECT_FALSE(engine.nodeTreeMirror().contains(refused.get()));
    EXPECT_EQ(refused.use_count(), 1);
    engine.resetPendingQueueDroppedCount();
    EXPECT_EQ(engine.pendingQueueDroppedCount(), 0u);
}

TEST(NodeSchedulingTest, AFullFreeQueueParksReferencesAndNeverReleasesOnTheRender) {
    // Free queue of 2: removing eight synths at once overflows it.
    auto deaths = std::make_shared<DeathRecord>();
    EngineRig rig([](SynthesisEngineConfig& c) { c.eventQueueCapacity = 16; });
    SynthesisEngine& engine = *rig.engine;
    engine.start();
    std::vector<std::shared_ptr<ConstantWriter>> synths;
    for (int i = 0; i < 8; ++i) {
        synths.push_back(std::make_shared<ConstantWriter>(5, 1.0f, deaths, i));
        engine.add(synths.back());
    }
    rig.driver->step(1);
    for (auto& synth : synths) engine.remove(synth);
    // From here the engine holds the last references, so whichever thread drops them runs the
    // destructors.
    synths.clear();
    // 16 references (extra + node) for a queue of 16 and a retry area: none is lost.
    rig.driver->setGuardRenderThread(true);
    {
        AllocationGuard guard;
        AllocationGuard::Pause self;
        rig.driver->step(3);
    }
    rig.driver->setGuardRenderThread(false);
    // The first drain makes room in the free queue, the block lets the render move parked
    // references into it, and the second drain frees those. One drain alone could leave the parked
    // ones behind.
    engine.freeWorker().sync([&] { engine.drainReleaseQueues(); });
    rig.driver->step(1);
    engine.freeWorker().sync([&] { engine.drainReleaseQueues(); });
    EXPECT_EQ(deaths->count(), 8u);
    EXPECT_EQ(engine.leakedReferenceCount(), 0u);
    for (const auto& death : deaths->deaths()) {
        EXPECT_FALSE(death.realtimeMarked);
        EXPECT_STREQ(death.threadName, "brellin.free");
    }
}

TEST(NodeSchedulingTest, DefaultFreeRemovesAtTheCurrentTimeAndReleaseHasNoGate) {
    EngineRig rig;
    rig.engine->start();
    auto synth = std::make_shared<ConstantWriter>(5, 1.0f);
    rig.engine->add(synth);
    rig.driver->step(1);
    // A ConstantWriter has no gate to close, so release() throws, and the free() after it still
    // finds the synthesizer in the tree.
    EXPECT_THROW(synth->release(*rig.engine), SynthesizerError);
    synth->free(*rig.engine);
    rig.driver->step(1);
    EXPECT_EQ(rig.engine->synthesizerCount(), 0);
    // The removal is due at the block's first frame, so the whole block is silent.
    EXPECT_EQ(rig.bus(5), std::vector<float>(512, 0.0f));
}

TEST(NodeSchedulingTest, AnAddGoesToTheHeadOfTheMainGroup) {
    EngineRig rig;
    rig.engine->start();
    auto first = std::make_shared<TestTone>(5);
    auto second = std::make_shared<TestTone>(6);
    rig.engine->add(first);
    rig.engine->add(second);
    rig.driver->step(1);
    ASSERT_NE(rig.engine->mainGroup()->headNode(), nullptr);
    EXPECT_EQ(rig.engine->mainGroup()->headNode()->synth(), second);
    EXPECT_EQ(rig.engine->mainGroup()->acceptedChildren(), (std::vector<std::shared_ptr<Synthesizer>>{second, first}));
    rig.drainFreesAndStop();
}

TEST(NodeSchedulingTest, ScheduleAfterLandsSecondsTimesTheRateFromNow) {
    EngineRig rig;  // 48000 Hz, blocks of 512
    rig.engine->start();
    rig.driver->step(2);
    auto writer = std::make_shared<ConstantWriter>(5, 1.0f);
    rig.engine->scheduleAfter(writer, 0.5);  // 1024 + 24000 = 25024: block 48 at frame 448
    // Blocks 0 to 47 end at frame 24575, short of 25024, so the writer has not run. Block 48 then
    // gives it one segment, the last 64 frames.
    rig.driver->step(46);
    EXPECT_EQ(writer->evaluations(), 0);
    rig.driver->step(1);
    ASSERT_EQ(writer->segments().size(), 1u);
    EXPECT_EQ(writer->segments()[0].offset, 448);
    rig.drainFreesAndStop();
}

TEST(NodeSchedulingTest, ADelayWithoutASampleTimeThrowsAndUndoesTheBinding) {
    EngineRig rig;
    rig.engine->start();
    auto tone = std::make_shared<TestTone>();
    // 1.93e14 s is an ordinary double, but times 48000 it is about 9.26e18, just above the largest
    // signed 64-bit integer of about 9.22e18. The same tone is used in each round, so a binding
    // left over from one would spoil the next.
    for (double delay : {std::nan(""), std::numeric_limits<double>::infinity(), 1e300, 1.93e14}) {
        try {
            rig.engine->scheduleAfter(tone, delay);
            ADD_FAILURE() << delay << ": no error";
        } catch (const EngineAddError& error) {
            EXPECT_EQ(error.kind(), EngineAddError::Kind::invalidDelay);
            EXPECT_NE(std::string(error.what()).find(platform::formatShortestDouble(delay)), std::string::npos)
                << error.what();
        }
        EXPECT_FALSE(tone->isBound());
    }
    EXPECT_FALSE(rig.engine->nodeTreeMirror().contains(tone.get()));
    // The delay is turned down before any graph is built.
    EXPECT_EQ(tone->builds.load(), 0);
    rig.engine->scheduleAfter(tone, 0.0);  // still addable
    EXPECT_TRUE(tone->isBound());
    rig.drainFreesAndStop();
}

TEST(NodeSchedulingTest, RemovalUnbindsAtOnceAndLeavesTheAutoFreeList) {
    EngineRig rig;
    rig.engine->start();
    auto tone = std::make_shared<TestTone>(5, 0.5, /*endAfter*/ 100);
    rig.engine->add(tone);
    // A tone that ends by itself is watched for automatic freeing, and the timer runs while there
    // is an entry to watch. Removing the tone by hand must drop its entry too, or the timer would
    // go on with nothing left to free.
    EXPECT_EQ(rig.engine->autoFreeEntryCount(), 1u);
    EXPECT_TRUE(rig.engine->isAutoFreeTimerRunning());
    rig.driver->step(1);
    ASSERT_TRUE(rig.engine->remove(tone));
    EXPECT_FALSE(tone->isBound());  // before the render has taken it out
    EXPECT_EQ(rig.engine->autoFreeEntryCount(), 0u);
    EXPECT_FALSE(rig.engine->isAutoFreeTimerRunning());
    rig.engine->add(tone);
    rig.driver->step(1);
    EXPECT_EQ(rig.engine->synthesizerCount(), 1);
    EXPECT_EQ(rig.bus(5), std::vector<float>(512, 0.5f));
    rig.drainFreesAndStop();
}

TEST(NodeSchedulingTest, AFullQueueRefusesASynthesizerUnboundAndCountsAGroupFree) {
    EngineRig rig([](SynthesisEngineConfig& c) { c.eventQueueCapacity = 2; });
    SynthesisEngine& engine = *rig.engine;
    engine.start();
    auto group = std::make_shared<Group>();
    engine.add(group);
    // The group and this writer take both slots, so the tone finds the queue full.
    engine.add(std::make_shared<ConstantWriter>(5, 1.0f));
    auto tone = std::make_shared<TestTone>();
    EXPECT_THROW(engine.add(tone), EngineAddError);
    EXPECT_FALSE(tone->isBound());
    EXPECT_FALSE(engine.nodeTreeMirror().contains(tone.get()));
    EXPECT_EQ(engine.pendingQueueDroppedCount(), 1u);
    // A refused free shows in the drop count. The group is still in the tree, so the mirror has to
    // go on listing it.
    group->free(engine);
    EXPECT_EQ(engine.pendingQueueDroppedCount(), 2u);
    EXPECT_TRUE(engine.nodeTreeMirror().contains(group.get()));
    rig.drainFreesAndStop();
}

TEST(NodeSchedulingTest, AGraphHookThatThrowsFailsTheAddAsRebuildFailedAndLeavesNothingBehind) {
    struct ThrowingBuild final : SynthesizerBase {
        // Stands for any failure in a synthesizer's own build; the engine has to wrap it and undo
        // what the add had done up to then.
        void build() override { throw std::runtime_error("no graph today"); }
    };
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    engine.start();
    auto synth = std::make_shared<ThrowingBuild>();
    try {
        engine.add(synth);
        FAIL() << "the add went through";
    } catch (const EngineAddError& error) {
        EXPECT_EQ(error.kind(), EngineAddError::Kind::rebuildFailed);
        EXPECT_EQ(error.underlyingDescription(), "no graph today");
        // The wrapper keeps the original exception as well as its text, so a caller can rethrow it
        // with its own type.
        EXPECT_THROW(std::rethrow_exception(error.underlying()), std::runtime_error);
    }
    EXPECT_FALSE(synth->isBound());
    EXPECT_FALSE(engine.nodeTreeMirror().contains(synth.get()));
    // A block is rendered to show that no event from the failed add was waiting in the queue.
    rig.driver->step(1);
    EXPECT_EQ(engine.synthesizerCount(), 0);
    EXPECT_EQ(synth.use_count(), 1) << "the engine kept a reference";
    rig.drainFreesAndStop();
}

TEST(NodeSchedulingTest, SynthesizersBelowAFreedGroupAreUnboundOnlyOnceTheFreeWorkerLetsGo) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    engine.start();
    auto group = std::make_shared<Group>();
    auto nested = std::make_shared<Group>();
    auto direct = std::make_shared<TestTone>(5);
    auto deep = std::make_shared<TestTone>(6);
    // The start queues an immediate drain on the free worker; let it run
    // first, or it may be the one that lets go of the freed group below.
    engine.freeWorker().sync([] {});
    engine.add(group);
    engine.add(direct, NodePosition::head(group));
    engine.add(nested, NodePosition::tail(group));
    engine.add(deep, NodePosition::head(nested));
    rig.driver->step(1);
    // Freeing a group, unlike a direct removal, does not unbind what lies below it at the call.
    // The unbinding waits for the drain and has to go down through nested groups: deep sits two
    // groups below the main one.
    group->free(engine);
    rig.driver->step(1);
    EXPECT_TRUE(direct->isBound());  // the render let go; the free worker has not yet
    EXPECT_TRUE(deep->isBound());
    engine.freeWorker().sync([&] { engine.drainReleaseQueues(); });
    EXPECT_FALSE(direct->isBound());
    EXPECT_FALSE(deep->isBound());
    // Unbound again, both can join the tree in their own right.
    engine.add(direct);
    engine.add(deep);
    rig.driver->step(1);
    EXPECT_EQ(engine.synthesizerCount(), 2);
    EXPECT_EQ(rig.bus(5), std::vector<float>(512, 0.5f));

    // A removed group: the same.
    auto holder = std::make_shared<Group>();
    auto inside = std::make_shared<TestTone>(7);
    engine.add(holder);
    engine.add(inside, NodePosition::head(holder));
    rig.driver->step(1);
    engine.remove(holder);
    rig.driver->step(1);
    EXPECT_TRUE(inside->isBound());
    engine.freeWorker().sync([&] { engine.drainReleaseQueues(); });
    EXPECT_FALSE(inside->isBound());
    rig.drainFreesAndStop();
}

TEST(NodeSchedulingTest, StopUnbindsEverySynthesizerItHeldOrWasAboutToTake) {
    // The second engine takes the synthesizers after the stop, which shows that no tie to the
    // first is left.
    EngineRig a;
    EngineRig b;
    SynthesisEngine& engine = *a.engine;
    engine.start();
    auto inTree = std::make_shared<TestTone>(5);
    auto group = std::make_shared<Group>();
    auto inGroup = std::make_shared<TestTone>(6);
    auto freedGroup = std::make_shared<Group>();
    auto belowFreed = std::make_shared<TestTone>(7);
    engine.add(inTree);
    engine.add(group);
    engine.add(inGroup, NodePosition::head(group));
    engine.add(freedGroup);
    engine.add(belowFreed, NodePosition::head(freedGroup));
    auto carried = std::make_shared<TestTone>(8);
    // Ten blocks ahead, with two rendered before the stop, so the event is still held back by the
    // render.
    engine.schedule(carried, engine.currentTime() + 10 * 512);
    a.driver->step(1);
    freedGroup->free(engine);
    a.driver->step(1);  // the freed subtree sits in the free queue
    auto queued = std::make_shared<TestTone>(9);
    engine.add(queued);
    auto queuedGroup = std::make_shared<ParallelGroup>(engine);
    auto inQueuedGroup = std::make_shared<TestTone>(10);
    queuedGroup->add(inQueuedGroup);
    inQueuedGroup->bind(engine);  // children are never bound by the engine; a stray binding still goes
    engine.add(queuedGroup);
    engine.stop();

    b.engine->start();
    // One tone for each place: main group, live group, freed subtree, carry-over, queue, and a
    // group still in the queue.
    for (const auto& tone : {inTree, inGroup, belowFreed, carried, queued, inQueuedGroup}) {
        EXPECT_FALSE(tone->isBound());
        b.engine->add(tone);
    }
    b.driver->step(1);
    EXPECT_EQ(b.engine->synthesizerCount(), 6);
    b.drainFreesAndStop();
}

TEST(NodeSchedulingTest, RemoveAndReAddFreesOnlyOnTheFreeWorkerAndAllocatesNothingOnTheRender) {
    auto deaths = std::make_shared<DeathRecord>();
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    engine.start();
    auto tone = std::make_shared<TestTone>(5, 0.5, 0, deaths, 1);
    engine.add(tone);
    rig.driver->step(1);
    // Three events for one synthesizer go through the next block in order, and the tree ends up
    // without it.
    engine.remove(tone);
    engine.add(tone);  // rebuilt: the old graph leaves with the old node
    engine.remove(tone);
    // Drops the test's reference, so that the last ones pass through the render and a release
    // there would show up as a death on its thread.
    tone.reset();
    rig.driver->setGuardRenderThread(true);
    {
        AllocationGuard guard;
        AllocationGuard::Pause self;
        rig.driver->step(2);
    }
    rig.driver->setGuardRenderThread(false);
    // Nothing has died although the render has taken both nodes out: it hands references over and
    // leaves the destruction to the drain.
    EXPECT_EQ(deaths->count(), 0u);
    engine.freeWorker().sync([&] { engine.drainReleaseQueues(); });
    expectDeathsOffTheRenderThread(*deaths, rig.driver->renderThreadId(), 1);
    EXPECT_EQ(engine.synthesizerCount(), 0);
    rig.drainFreesAndStop();
}

/// The synthesizers of `group`'s list as the render holds it.
std::vector<const Synthesizer*> listOf(const Group& group) {
    std::vector<const Synthesizer*> out;
    // Follows the live next links, so call it between blocks, when the render is not changing the
    // list.
    for (const PreparedNode* n = group.headNode(); n != nullptr; n = n->next.get()) out.push_back(n->synth().get());
    return out;
}

TEST(NodeSchedulingTest, RemovalsAndPositionedAddsReachNodesInNestedGroups) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    engine.start();
    auto outer = std::make_shared<Group>();
    auto inner = std::make_shared<Group>();
    auto a = std::make_shared<ConstantWriter>(5, 1.0f);
    auto b = std::make_shared<ConstantWriter>(6, 1.0f);
    auto c = std::make_shared<ConstantWriter>(7, 1.0f);
    auto d = std::make_shared<ConstantWriter>(8, 1.0f);
    engine.add(outer);
    engine.add(inner, NodePosition::tail(outer));
    engine.add(a, NodePosition::head(inner));
    engine.add(b, NodePosition::tail(inner));
    // The inner list grows from a to a, b, then a, c, b, then d, a, c, b. before and after name
    // just a synthesizer, and the group is found from it.
    engine.add(c, NodePosition::after(a));
    engine.add(d, NodePosition::before(a));
    rig.driver->step(1);
    EXPECT_EQ(listOf(*inner), (std::vector<const Synthesizer*>{d.get(), a.get(), c.get(), b.get()}));
    // count() covers direct children, so the four writers do not show in outer or in the main
    // group.
    EXPECT_EQ(inner->count(), 4);
    EXPECT_EQ(outer->count(), 1);
    EXPECT_EQ(engine.mainGroup()->count(), 1);

    engine.remove(a);
    engine.remove(b);  // the tail: the inner group's tail moves back to c
    auto e = std::make_shared<ConstantWriter>(9, 1.0f);
    // c is the last node once b has gone, so e becomes the tail; a stale tail pointer would lose
    // it.
    engine.add(e, NodePosition::after(c));
    rig.driver->step(1);
    EXPECT_EQ(listOf(*inner), (std::vector<const Synthesizer*>{d.get(), c.get(), e.get()}));
    EXPECT_EQ(inner->tailNode()->synth(), e);
    EXPECT_EQ(engine.synthesizerCount(), 3);
    EXPECT_EQ(rig.bus(5), std::vector<float>(512, 0.0f));
    EXPECT_EQ(rig.bus(9), std::vector<float>(512, 1.0f));

    // The removed nodes left the tree: positions naming them fall back to the
    // head of the main group.
    auto f = std::make_shared<ConstantWriter>(10, 1.0f);
    engine.add(f, NodePosition::before(b));
    rig.driver->step(1);
    EXPECT_EQ(engine.mainGroup()->headNode()->synth(), f);
    rig.drainFreesAndStop();
}

TEST(NodeSchedulingTest, ARemovalLaterThanAReAddTakesTheFirstNodeItsSearchMeets) {
    // Documented: the synthesizer is in the tree twice when the removal falls
    // due, and the depth-first search meets the re-added node (at the head of
    // the main group) first; the older node stays where it was.
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    engine.start();
    auto twice = std::make_shared<ConstantWriter>(5, 1.0f);
    auto other = std::make_shared<ConstantWriter>(6, 1.0f);
    engine.add(twice);
    engine.add(other);
    rig.driver->step(1);
    // Due at frame 256 of the next block, while the re-add below is due at once. The list is then
    // twice, other, twice from frame 0, and the removal takes the front one.
    ASSERT_TRUE(engine.remove(twice, engine.currentTime() + 256));
    engine.add(twice);
    rig.driver->step(1);
    EXPECT_EQ(listOf(*engine.mainGroup()), (std::vector<const Synthesizer*>{other.get(), twice.get()}));
    EXPECT_EQ(engine.synthesizerCount(), 2);
    // Both nodes write until the removal's frame, one after it.
    EXPECT_FLOAT_EQ(rig.bus(5)[255], 2.0f);
    EXPECT_FLOAT_EQ(rig.bus(5)[256], 1.0f);

    // Held once again, the next removal finds the remaining node.
    engine.remove(twice);
    rig.driver->step(1);
    EXPECT_EQ(listOf(*engine.mainGroup()), (std::vector<const Synthesizer*>{other.get()}));
    EXPECT_EQ(rig.bus(5), std::vector<float>(512, 0.0f));
    rig.drainFreesAndStop();
}

TEST(NodeSchedulingTest, AGroupFreedAroundAPendingChildRemovalCountsEveryNodeOnce) {
    for (const bool freeFirst : {true, false}) {
        SCOPED_TRACE(freeFirst ? "group freed first" : "child removed first");
        EngineRig rig;
        SynthesisEngine& engine = *rig.engine;
        engine.start();
        auto group = std::make_shared<Group>();
        auto nested = std::make_shared<Group>();
        auto direct = std::make_shared<ConstantWriter>(5, 1.0f);
        auto deep = std::make_shared<ConstantWriter>(6, 1.0f);
        engine.add(group);
        engine.add(direct, NodePosition::head(group));
        engine.add(nested, NodePosition::tail(group));
        engine.add(deep, NodePosition::head(nested));
        rig.driver->step(1);
        ASSERT_EQ(engine.synthesizerCount(), 2);

        // The deep removal falls due after the free has taken its node out
        // with the group: it must find nothing, and count nothing again.
        if (freeFirst) group->free(engine);
        // With the group freed first, both removals find their nodes gone; otherwise direct leaves
        // by itself and the group takes deep along.
        engine.remove(direct);
        // The 100 samples put this inside the same block but behind the free, which is due at the
        // first frame.
        engine.remove(deep, engine.currentTime() + 100);
        if (!freeFirst) group->free(engine);
        rig.driver->step(1);
        // A node counted out twice would push these below zero.
        EXPECT_EQ(engine.synthesizerCount(), 0);
        EXPECT_EQ(engine.groupCount(), 0);
        EXPECT_EQ(engine.mainGroup()->count(), 0);
        EXPECT_EQ(rig.bus(6), std::vector<float>(512, 0.0f));

        // Both can go in again, and be taken out again, on their own.
        engine.add(direct);
        engine.add(deep, NodePosition::after(direct));
        rig.driver->step(1);
        EXPECT_EQ(listOf(*engine.mainGroup()), (std::vector<const Synthesizer*>{direct.get(), deep.get()}));
        engine.remove(deep);
        rig.driver->step(1);
        EXPECT_EQ(listOf(*engine.mainGroup()), (std::vector<const Synthesizer*>{direct.get()}));
        EXPECT_EQ(engine.synthesizerCount(), 1);
        rig.drainFreesAndStop();
    }
}

TEST(NodeSchedulingTest, ASynthesizerInAnotherEnginesTreeIsAStrangerHere) {
    EngineRig a;
    EngineRig b;
    a.engine->start();
    b.engine->start();
    auto group = std::make_shared<Group>();
    auto shared = std::make_shared<ConstantWriter>(5, 1.0f);
    a.engine->add(group);
    a.engine->add(shared, NodePosition::head(group));
    a.driver->step(1);

    auto guest = std::make_shared<ConstantWriter>(6, 1.0f);
    b.engine->add(std::make_shared<ConstantWriter>(7, 1.0f));
    b.engine->add(guest, NodePosition::after(shared));  // not in b's tree: head of b's main group
    // b queues the request although the synthesizer lives in a. The search in b's tree finds
    // nothing, and a must lose neither the node nor its count.
    EXPECT_TRUE(b.engine->remove(shared));
    b.driver->step(1);
    a.driver->step(1);
    EXPECT_EQ(b.engine->mainGroup()->headNode()->synth(), guest);
    // The writer on bus 7 and the guest.
    EXPECT_EQ(b.engine->synthesizerCount(), 2);
    EXPECT_EQ(listOf(*group), (std::vector<const Synthesizer*>{shared.get()}));
    EXPECT_EQ(a.engine->synthesizerCount(), 1);
    EXPECT_EQ(a.bus(5), std::vector<float>(512, 1.0f));
    a.drainFreesAndStop();
    b.drainFreesAndStop();
}

TEST(NodeSchedulingTest, AStoppedOrDestroyedEngineLeavesItsSynthesizersFreeToJoinAnotherTree) {
    auto nested = std::make_shared<Group>();
    auto kept = std::make_shared<ConstantWriter>(5, 1.0f);
    {
        // The rig is destroyed at the end of this scope while the test keeps both objects, so kept
        // must not carry a link to the dead tree into the next engine.
        EngineRig gone;  // never started: the adds are applied at once
        gone.engine->add(nested);
        gone.engine->add(kept, NodePosition::head(nested));
    }
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    engine.start();
    engine.add(kept);
    rig.driver->step(1);
    engine.stop();  // drops the tree

    engine.start();
    auto after = std::make_shared<ConstantWriter>(6, 1.0f);
    engine.add(std::make_shared<ConstantWriter>(7, 1.0f));
    engine.add(after, NodePosition::after(kept));  // gone with the stop: head of the main group
    rig.driver->step(1);
    EXPECT_EQ(engine.mainGroup()->headNode()->synth(), after);
    // Added once more after the restart, kept is found by a later removal as usual; the two
    // writers on buses 6 and 7 remain.
    engine.add(kept, NodePosition::after(after));
    rig.driver->step(1);
    engine.remove(kept);
    rig.driver->step(1);
    EXPECT_EQ(engine.synthesizerCount(), 2);
    EXPECT_EQ(rig.bus(5), std::vector<float>(512, 0.0f));
    rig.drainFreesAndStop();
}

TEST(NodeSchedulingStressTest, RemovingAndReAddingWhileTheRenderRunsContinuously) {
    int queueCapacity = 0;
    // Changes nothing in the configuration; it reads the default capacity, which the last step
    // count needs.
    EngineRig rig([&](SynthesisEngineConfig& c) { queueCapacity = c.eventQueueCapacity; });
    SynthesisEngine& engine = *rig.engine;
    engine.start();
    auto tone = std::make_shared<TestTone>(5, 0.5);
    engine.add(tone);
    std::atomic<bool> done{false};
    // Back-to-back blocks can retire references faster than the free worker's
    // periodic drain lets them go, and what finds the free queue and its
    // overflow full is kept for good. A device's blocks leave the worker time;
    // this loop has none, so it lets each block's references go before the next.
    std::thread render([&] {
        while (!done.load()) {
            rig.driver->step(1);
            engine.freeWorker().sync([&] { engine.drainReleaseQueues(); });
        }
    });
    for (int i = 0; i < 10000; ++i) {
        // The queue may be full for a moment while the render catches up.
        while (!engine.remove(tone)) std::this_thread::yield();
        for (;;) {
            try {
                engine.add(tone);
                break;
            } catch (const EngineAddError& error) {
                ASSERT_EQ(error.kind(), EngineAddError::Kind::pendingQueueFull);
                std::this_thread::yield();
            }
        }
    }
    // The render thread has to be joined before this thread steps the driver itself, so that one
    // thread at a time renders.
    done.store(true);
    render.join();
    // The churn may end with the queue full; a block takes at most
    // maxEventsPerBlock of it, and one more may have been held back.
    rig.driver->step((queueCapacity + 1 + engine.maxEventsPerBlock() - 1) / engine.maxEventsPerBlock());
    EXPECT_EQ(engine.synthesizerCount(), 1);
    EXPECT_EQ(engine.leakedReferenceCount(), 0u);
    // A level of 0.5 rather than 1.0 says that one node is left after 10000 rounds.
    EXPECT_EQ(rig.bus(5), std::vector<float>(512, 0.5f));
    rig.drainFreesAndStop();
}

}  // namespace
}  // namespace fuzzmoor::test
