#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Engine/Nodes/ParallelGroup.h"
#include "BrellinSynth/Engine/Parameters/ParameterNode.h"
#include "BrellinSynth/Queues/ReleaseStaging.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/DestructorProbe.h"
#include "tests/support/DrainedMainExecutor.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/KillQueueWarning.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// ---- The staging list ---------------------------------------------------------

TEST(ReleaseStagingTest, FullListRefusesAndHandingOnKeepsOrderAndTheRest) {
    ReleaseStaging staging(3);
    std::vector<std::shared_ptr<int>> objects;
    for (int i = 0; i < 4; ++i) objects.push_back(std::make_shared<int>(i));
    for (int i = 0; i < 3; ++i) {
        std::shared_ptr<void> reference = objects[static_cast<std::size_t>(i)];
        ASSERT_TRUE(staging.stage(std::move(reference)));
    }
    std::shared_ptr<void> refused = objects[3];
    EXPECT_FALSE(staging.stage(std::move(refused)));
    EXPECT_EQ(refused, objects[3]) << "a refused reference must stay with the caller";
    EXPECT_TRUE(staging.isFull());

    RetainQueue queue(2);
    EXPECT_FALSE(staging.handTo(queue));
    EXPECT_EQ(staging.size(), 1u);
    EXPECT_EQ(objects[2].use_count(), 2) << "what the queue refused is still staged";
    EXPECT_EQ(*queue.dequeue(), objects[0]);
    EXPECT_EQ(*queue.dequeue(), objects[1]);

    // The room freed takes a new reference after the one still waiting.
    ASSERT_TRUE(staging.stage(std::move(refused)));
    EXPECT_TRUE(staging.handTo(queue));
    EXPECT_TRUE(staging.isEmpty());
    EXPECT_EQ(*queue.dequeue(), objects[2]);
    EXPECT_EQ(*queue.dequeue(), objects[3]);
    EXPECT_TRUE(staging.handTo(queue));  // nothing staged: nothing to do
}

// ---- A parameter node inside a branch -----------------------------------------

class ProbedSource final : public AudioGenerator, public DestructorProbe {
public:
    ProbedSource(std::shared_ptr<DeathRecord> deaths, int tag) : AudioGenerator(1), DestructorProbe(std::move(deaths), tag) {}
    BlockResult computeSamples(const SynthGraph&, int count) override {
        checkCount(count);
        for (int i = 0; i < count; ++i) _result.channel(0)[i] = probeTag();
        return _result.view();
    }
};

TEST(ReleaseStagingTest, ParameterNodeInABranchStagesInsteadOfPushingAndHoldsWhenTheStagingIsFull) {
    LogCapture log;
    GeneratorHarness harness;
    SynthesisEngine& engine = harness.engine();
    RetainQueue& killQueue = engine.parameterSourceKillQueue();
    auto node = std::make_shared<ParameterNode>(0.0);
    ReleaseStaging staging(1);
    std::vector<std::weak_ptr<Generator>> watches;
    const auto setSource = [&] {
        auto source = std::make_shared<ProbedSource>(nullptr, static_cast<int>(watches.size()));
        watches.push_back(source);
        ASSERT_TRUE(node->setSource(std::move(source)));
    };
    const auto segment = [&] {
        SynthGraph branch = harness.beginSegment({0, 512});
        branch.releaseStaging = &staging;
        node->calculatedSamples(branch, 512);
    };

    AllocationGuard guard;
    {
        AllocationGuard::Pause control;
        setSource();
    }
    segment();
    {
        AllocationGuard::Pause control;
        setSource();
    }
    segment();  // lets go of source 0: staged
    EXPECT_EQ(staging.size(), 1u);
    EXPECT_EQ(node->heldReleaseCount(), 0);
    {
        AllocationGuard::Pause control;
        setSource();
    }
    segment();  // lets go of source 1: the staging is full, the node holds it
    EXPECT_EQ(node->heldReleaseCount(), 1);
    EXPECT_EQ(killQueue.writeIndex(), 0) << "a branch pushed to the engine's kill queue";

    // The join hands the staged box on; the next segment stages the held one.
    EXPECT_TRUE(staging.handTo(killQueue));
    segment();
    EXPECT_EQ(node->heldReleaseCount(), 0);
    EXPECT_EQ(staging.size(), 1u);
    EXPECT_TRUE(staging.handTo(killQueue));
    EXPECT_EQ(killQueue.writeIndex(), 2);
    for (const auto& watch : watches) EXPECT_FALSE(watch.expired()) << "released on the render side";

    AllocationGuard::Pause control;
    engine.drainReleaseQueues();
    EXPECT_TRUE(watches[0].expired());
    EXPECT_TRUE(watches[1].expired());
    EXPECT_FALSE(watches[2].expired());
    EXPECT_EQ(log.lines(), std::vector<std::string>{killQueueWarning});
}

// ---- Parallel groups on a running engine --------------------------------------

/// A branch that pulls one parameter node; marks whatever thread runs it for
/// the allocation guard, so pool workers are watched as the render thread is.
class ParameterBranch final : public Synthesizer {
public:
    ParameterBranch() : node(std::make_shared<ParameterNode>(0.0)) {}
    void evaluate(const SynthGraph& graph, int count) override {
        AllocationGuard::ThreadScope watched;
        node->calculatedSamples(graph, count);
    }
    std::shared_ptr<ParameterNode> node;
};

struct SwappingRig {
    // Four plain branches and a nested group of two, which runs serially into
    // its outer branch's staging.
    explicit SwappingRig(EngineRig& rig) : engine(*rig.engine), group(std::make_shared<ParallelGroup>(engine)) {
        auto nested = std::make_shared<ParallelGroup>(engine);
        for (int i = 0; i < 6; ++i) branches.push_back(std::make_shared<ParameterBranch>());
        for (int i = 0; i < 4; ++i) group->add(branches[static_cast<std::size_t>(i)]);
        nested->add(branches[4]);
        nested->add(branches[5]);
        group->add(nested);
        engine.add(group);
    }

    /// Every branch's node gets a new source for the next segment.
    void swapAll() {
        for (std::size_t b = 0; b < branches.size(); ++b) {
            const int tag = static_cast<int>(b) * 100 + generation;
            auto source = std::make_shared<ProbedSource>(deaths, tag);
            watches.push_back(source);
            ASSERT_TRUE(branches[b]->node->setSource(std::move(source)));
        }
        ++generation;
    }

    std::size_t aliveCount() const {
        std::size_t alive = 0;
        for (const auto& watch : watches) alive += watch.expired() ? 0 : 1;
        return alive;
    }

    SynthesisEngine& engine;
    std::shared_ptr<ParallelGroup> group;
    std::vector<std::shared_ptr<ParameterBranch>> branches;
    std::shared_ptr<DeathRecord> deaths = std::make_shared<DeathRecord>();
    std::vector<std::weak_ptr<Generator>> watches;
    int generation = 0;
};

void expectAllDiedOnTheFreeWorker(const DeathRecord& deaths, std::size_t expected) {
    const auto all = deaths.deaths();
    EXPECT_EQ(all.size(), expected);
    for (const auto& death : all) {
        EXPECT_FALSE(death.realtimeMarked) << death.tag;
        EXPECT_STREQ(death.threadName, "brellin.free") << death.tag;
    }
}

TEST(ReleaseStagingTest, BranchesSwappingInTheSameSegmentHandEveryBoxToTheFreeWorker) {
    EngineRig rig;
    SwappingRig swaps(rig);
    rig.engine->start();
    rig.engine->freeWorker().sync([] {});  // the start's immediate drain has run
    rig.driver->setGuardRenderThread(true);
    {
        AllocationGuard guard;
        AllocationGuard::Pause self;  // the test thread is the control side
        for (int round = 0; round < 4; ++round) {
            swaps.swapAll();
            // Two segments per block: the swaps land in the first.
            rig.engine->schedule(std::make_shared<Synthesizer>(), rig.engine->currentTime() + 200);
            rig.driver->step(1);
            EXPECT_EQ(swaps.group->stagedReleaseCount(), 0u) << "round " << round;
        }
    }
    rig.driver->setGuardRenderThread(false);
    // Three generations were replaced in each of the six branches; the fourth is current.
    EXPECT_EQ(rig.engine->parameterSourceKillQueue().writeIndex(), 3 * 6);
    EXPECT_EQ(swaps.deaths->count(), 0u) << "a source died before the free worker drained";
    rig.drainFreesAndStop();
    expectAllDiedOnTheFreeWorker(*swaps.deaths, 3 * 6);
    EXPECT_EQ(swaps.aliveCount(), 6u);
}

TEST(ReleaseStagingTest, FullKillQueueKeepsStagedReferencesForALaterSegment) {
    LogCapture log;
    EngineRig rig;
    SwappingRig swaps(rig);
    SynthesisEngine& engine = *rig.engine;
    engine.start();
    // The start's immediate drain has run: left to run late, it would empty
    // the queue filled below.
    engine.freeWorker().sync([] {});
    swaps.swapAll();
    rig.driver->step(1);

    // A stalled worker: the queue is full of references of the test's own.
    // (The render is idle between steps, so the test may produce here.)
    while (engine.parameterSourceKillQueue().enqueue(std::make_shared<int>(0))) {
    }
    swaps.swapAll();
    rig.driver->setGuardRenderThread(true);
    {
        AllocationGuard guard;
        AllocationGuard::Pause self;
        rig.driver->step(3);
    }
    rig.driver->setGuardRenderThread(false);
    EXPECT_EQ(swaps.group->stagedReleaseCount(), 6u);
    EXPECT_EQ(swaps.aliveCount(), 12u) << "a staged reference was dropped";

    // The worker drains the filler (and reports the overflow); the next
    // segment hands the staged references on.
    rig.main.clock().advance(std::chrono::milliseconds(5));
    engine.freeWorker().sync([] {});
    EXPECT_EQ(log.lines(), std::vector<std::string>{killQueueWarning});
    EXPECT_EQ(swaps.aliveCount(), 12u);
    rig.driver->step(1);
    EXPECT_EQ(swaps.group->stagedReleaseCount(), 0u);
    rig.drainFreesAndStop();
    expectAllDiedOnTheFreeWorker(*swaps.deaths, 6);
    EXPECT_EQ(swaps.aliveCount(), 6u);
}

}  // namespace
}  // namespace fuzzmoor::test
