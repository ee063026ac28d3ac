/*
 * Follows a synthesizer that has finished playing until the engine lets go of it. The tests drive
 * the path by hand: a driver step renders the block in which the probe finishes, a tick lets the
 * poll notice it, and a pump of the main queue carries out the removal. Until that pump the tree
 * still holds the node. The other tests disturb the path with a full event queue, an explicit
 * remove or a stop.
 */
#include "BrellinSynth/Engine/Nodes/NodeTreeMirror.h"
#include "Platform/SerialQueue.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/SynthesizerTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace brellin;
using namespace std::chrono_literals;

namespace fuzzmoor::test {
namespace {

/// Moves the engine clock by one autofree period and waits for the poll.
void autoFreeTick(EngineRig& rig) {
    // The clock must move first so that the poll falls due. The empty sync then returns only after
    // the work queued ahead of it on the utility queue has run.
    rig.main.clock().advance(10ms);
    rig.engine->utilityQueue().sync([] {});
}

TEST(AutoFreeTest, AFinishedSynthesizerLeavesWithinOneTickAndOneMainTurn) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    engine.start();
    auto tone = std::make_shared<TestTone>(5, 0.5, /*endAfter*/ 3);
    engine.add(tone);
    ASSERT_TRUE(engine.isAutoFreeTimerRunning());
    rig.driver->step(2);
    autoFreeTick(rig);
    rig.main.pump();
    EXPECT_TRUE(engine.nodeTreeMirror().contains(tone.get()));  // not done yet

    rig.driver->step(1);  // the probe finishes
    autoFreeTick(rig);
    EXPECT_TRUE(engine.nodeTreeMirror().contains(tone.get()));  // the removal is the main thread's
    EXPECT_FALSE(engine.isAutoFreeTimerRunning());               // the list emptied
    rig.main.pump();
    EXPECT_FALSE(engine.nodeTreeMirror().contains(tone.get()));
    EXPECT_FALSE(tone->isBound());
    // The mirror and the binding changed during the pump, but the render side applies the removal
    // in a block, so the count is read after one more step.
    rig.driver->step(1);
    EXPECT_EQ(engine.synthesizerCount(), 0);
    EXPECT_EQ(rig.bus(5), std::vector<float>(512, 0.0f));

    // The next registration starts the timer again.
    auto next = std::make_shared<TestTone>(6, 0.5, 1);
    engine.add(next);
    EXPECT_TRUE(engine.isAutoFreeTimerRunning());
    rig.driver->step(1);
    autoFreeTick(rig);
    rig.main.pump();
    EXPECT_FALSE(engine.nodeTreeMirror().contains(next.get()));
    rig.drainFreesAndStop();
}

TEST(AutoFreeTest, AnAutoFreeRemovalOnAFullQueueCountsAndTheSynthesizerStays) {
    // The step below takes the tone's add out of the queue, then two writers fill both slots. The
    // removal finds no room, so it is counted as dropped and the tone stays bound and in the tree.
    EngineRig rig([](SynthesisEngineConfig& c) { c.eventQueueCapacity = 2; });
    SynthesisEngine& engine = *rig.engine;
    engine.start();
    auto tone = std::make_shared<TestTone>(5, 0.5, 1);
    engine.add(tone);
    rig.driver->step(1);
    engine.add(std::make_shared<ConstantWriter>(6, 1.0f));
    engine.add(std::make_shared<ConstantWriter>(6, 1.0f));  // the queue is full now
    autoFreeTick(rig);
    rig.main.pump();
    EXPECT_EQ(engine.pendingQueueDroppedCount(), 1u);
    EXPECT_TRUE(engine.nodeTreeMirror().contains(tone.get()));
    EXPECT_TRUE(tone->isBound());
    rig.drainFreesAndStop();
}

TEST(AutoFreeTest, GoneSynthesizersAreCleanedAndStopEmptiesTheList) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    engine.start();
    auto kept = std::make_shared<TestTone>(5, 0.5, 1000);
    engine.add(kept);
    engine.add(std::make_shared<TestTone>(6, 0.5, 1000));
    EXPECT_EQ(engine.autoFreeEntryCount(), 2u);
    ASSERT_TRUE(engine.remove(kept));
    EXPECT_EQ(engine.autoFreeEntryCount(), 1u);
    engine.stop();
    EXPECT_EQ(engine.autoFreeEntryCount(), 0u);
    EXPECT_FALSE(engine.isAutoFreeTimerRunning());
}

TEST(AutoFreeTest, AFinishedSynthesizerOfAStoppedEngineIsLeftAlone) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    engine.start();
    auto tone = std::make_shared<TestTone>(5, 0.5, 1);
    engine.add(tone);
    rig.driver->step(1);
    autoFreeTick(rig);  // the removal is on its way to the main thread
    // Stopping between the tick and the pump makes the pending removal run against a stopped
    // engine. It must not count as a dropped event.
    engine.stop();
    rig.main.pump();
    EXPECT_FALSE(tone->isBound());
    EXPECT_EQ(engine.pendingQueueDroppedCount(), 0u);
}

}  // namespace
}  // namespace fuzzmoor::test
