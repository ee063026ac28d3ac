/*
 * Tests graph edits made while no render is running: they must reach the node tree at once instead
 * of filling the bounded event queue, unless a scheduled event is already waiting ahead of them.
 * The engine is then started and stepped by one 512-sample block, so that the buses show whether
 * the render plays the same tree.
 */
#include "BrellinSynth/Engine/Nodes/NodeTreeMirror.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/SynthesizerTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

TEST(StoppedEngineEditTest, ThousandsOfEditsBeforeStartLeaveExactlyTheExpectedTree) {
    // The application's queue holds 1024 events: far fewer than these edits.
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    std::vector<std::shared_ptr<TestTone>> tones;
    for (int i = 0; i < 2000; ++i) {
        tones.push_back(std::make_shared<TestTone>(5, 1.0));
        engine.add(tones.back());
    }
    // Even indices go and the 1000 odd ones stay. Each writes 1.0 to bus 5, so one block sums to
    // 1000.0 in every sample below.
    for (int i = 0; i < 2000; i += 2) ASSERT_TRUE(engine.remove(tones[i]));
    EXPECT_EQ(engine.pendingQueueDroppedCount(), 0u);
    EXPECT_EQ(engine.synthesizerCount(), 1000);
    EXPECT_EQ(engine.mainGroup()->count(), 1000);
    for (int i = 0; i < 2000; ++i) {
        EXPECT_EQ(engine.nodeTreeMirror().contains(tones[i].get()), i % 2 == 1) << i;
        EXPECT_EQ(tones[i]->isBound(), i % 2 == 1) << i;
    }
    // Removed ones are already let go of: only the test holds them.
    EXPECT_EQ(tones[0].use_count(), 1);

    engine.start();
    rig.driver->step(1);
    EXPECT_EQ(rig.bus(5), std::vector<float>(512, 1000.0f));
    EXPECT_EQ(engine.synthesizerCount(), 1000);
    rig.drainFreesAndStop();
}

TEST(StoppedEngineEditTest, EditsAfterAStopApplyAtOnceAndLaterEventsStillWaitForTheRender) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    engine.start();
    rig.driver->step(1);
    engine.stop();

    auto now = std::make_shared<TestTone>(5, 0.25);
    engine.add(now);
    EXPECT_EQ(engine.synthesizerCount(), 1);  // applied directly
    auto later = std::make_shared<ConstantWriter>(6, 1.0f);
    // Half a block ahead, so it falls inside the next block and its segment starts at offset 256.
    engine.schedule(later, engine.currentTime() + 256);
    auto after = std::make_shared<TestTone>(7, 0.5);
    engine.add(after);  // queued behind the later event, in call order
    EXPECT_EQ(engine.synthesizerCount(), 1);

    engine.start();
    rig.driver->step(1);
    EXPECT_EQ(rig.bus(5), std::vector<float>(512, 0.25f));
    // The whole block carries 0.5: waiting behind the later event holds the add back until the
    // render, not until offset 256.
    EXPECT_EQ(rig.bus(7), std::vector<float>(512, 0.5f));
    ASSERT_EQ(later->segments().size(), 1u);
    EXPECT_EQ(later->segments()[0].offset, 256);
    EXPECT_EQ(engine.synthesizerCount(), 3);
    rig.drainFreesAndStop();
}

}  // namespace
}  // namespace fuzzmoor::test
