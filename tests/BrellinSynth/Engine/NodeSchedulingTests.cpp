/*
 * Follows edits from the caller to the render and on to the thread that destroys what was removed.
 * With the engine started, add and remove put work in a bounded queue, and a driver step applies
 * it. References the engine gives up go to a free queue that is drained on the free worker, so
 * destructors stay off the render thread. The tests take refusals, ordering and a full free queue
 * one at a time, and the last one runs adds, removals and group frees together while checking the
 * output of each block.
 */
#include "BrellinSynth/Engine/EngineAddError.h"
#include "BrellinSynth/Engine/NodeTreeMirror.h"
#include "Platform/SerialQueue.h"
#include "tests/BrellinSynth/Engine/EngineTestRig.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace brellin;
using namespace brellin::test;
using fuzzmoor::test::AllocationGuard;
using fuzzmoor::test::DeathRecord;

namespace {

TEST(NodeSchedulingTest, RemovingAPersistentGroupIsRefusedWithAWarning) {
    fuzzmoor::test::LogCapture log;
    EngineRig rig;
    // The refusal comes back from the call itself, so no start or step is needed. Both groups log
    // the same text, hence two equal lines.
    EXPECT_FALSE(rig.engine->remove(rig.engine->mainGroup()));
    EXPECT_FALSE(rig.engine->remove(rig.engine->rootGroup()));
    EXPECT_EQ(log.lines(), (std::vector<std::string>(2, "[Brellin] Warning: ignoring remove() of persistent Group")));
}

TEST(NodeSchedulingTest, RemovingASynthNotInTheTreeOnlyGivesBackItsReference) {
    EngineRig rig;
    rig.engine->start();
    auto stranger = std::make_shared<ConstantWriter>(5, 1.0f);
    // True means that the request was queued, not that the synth was found in the tree.
    EXPECT_TRUE(rig.engine->remove(stranger));
    rig.driver->step(1);
    // The request held a reference of its own. The block hands it to the free queue and the drain
    // drops it, which leaves the test's pointer as the sole owner.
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
    // Both edits wait for the same block and must be applied in the order they were made. The
    // other way round, the removal would take out the synth that was just added again.
    rig.engine->add(synth);
    rig.driver->step(1);
    EXPECT_EQ(rig.engine->synthesizerCount(), 1);
    EXPECT_EQ(rig.engine->mainGroup()->count(), 1);
    EXPECT_EQ(rig.bus(5), std::vector<float>(512, 1.0f));
}

TEST(NodeSchedulingTest, AFullQueueRefusesAndCounts) {
    EngineRig rig([](SynthesisEngineConfig& c) { c.eventQueueCapacity = 2; });
    SynthesisEngine& engine = *rig.engine;
    engine.start();  // a stopped engine applies edits directly and never fills its queue
    // No block runs between the edits, so these two adds fill the queue of 2 and the next edit
    // finds no room.
    engine.add(std::make_shared<ConstantWriter>(5, 1.0f));
    engine.add(std::make_shared<ConstantWriter>(5, 1.0f));
    auto refused = std::make_shared<ConstantWriter>(5, 1.0f);
    try {
        engine.add(refused);
        ADD_FAILURE() << "no error";
    } catch (const EngineAddError& error) {
        EXPECT_EQ(error.kind(), EngineAddError::Kind::pendingQueueFull);
    }
    // A full queue makes add throw but makes remove return false. Each counts as one drop, which
    // gives the 2 below.
    EXPECT_FALSE(engine.remove(refused));
    EXPECT_EQ(engine.pendingQueueDroppedCount(), 2u);
    // A refused add must leave nothing behind: no entry in the mirror and no extra reference to
    // the synth.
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
    // From here the engine holds the last references, so each synth dies wherever the engine lets
    // go of it.
    synths.clear();
    // 16 references (extra + node) for a queue of 16 and a retry area: none is lost.
    rig.driver->setGuardRenderThread(true);
    {
        AllocationGuard guard;
        AllocationGuard::Pause self;
        rig.driver->step(3);
    }
    rig.driver->setGuardRenderThread(false);
    // The first drain makes room in the free queue, the next block lets the render hand over
    // references it had parked, and the second drain releases those.
    engine.freeWorker().sync([&] { engine.drainReleaseQueues(); });
    rig.driver->step(1);
    engine.freeWorker().sync([&] { engine.drainReleaseQueues(); });
    EXPECT_EQ(deaths->count(), 8u);
    // Eight deaths with no leaked reference show that the overflow delayed references but lost
    // none.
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
    // This synth has no gate, so the default release throws and the synth stays in the tree. Only
    // the free that follows removes it.
    EXPECT_THROW(synth->release(*rig.engine), SynthesizerError);
    synth->free(*rig.engine);
    rig.driver->step(1);
    EXPECT_EQ(rig.engine->synthesizerCount(), 0);
    // All 512 frames are silent, so the removal took effect at the first frame of the block.
    EXPECT_EQ(rig.bus(5), std::vector<float>(512, 0.0f));
}

// The whole path at the application configuration: nested groups, a parallel
// group of three branches and input-to-output patches, while adds, removals
// and group frees split the blocks; the render thread and the pool workers
// never allocate, and everything removed dies off the render thread.
struct RoutingCase {
    const char* name;
    float gain;
    // The right output's gain is divided by this, so a gain of 1 over 3 branches gives each branch
    // a third. It must be at least 1.
    int branches;
};

// GoogleTest finds this overload by argument type and prints the name in failure messages instead
// of the struct's raw bytes.
void PrintTo(const RoutingCase& c, std::ostream* os) { *os << c.name; }

class EndToEnd : public testing::TestWithParam<RoutingCase> {};

class GuardedCopier : public BusCopier {
public:
    using BusCopier::BusCopier;
    // The scope opens inside evaluate because it watches the thread that runs it, and the branches
    // of a parallel group can run on pool workers.
    void evaluate(const SynthGraph& graph, int count) override {
        AllocationGuard::ThreadScope watched;  // pool workers included
        BusCopier::evaluate(graph, count);
    }
};

TEST_P(EndToEnd, InputReachesBothOutputsWhileTheTreeChanges) {
    const RoutingCase& c = GetParam();
    auto deaths = std::make_shared<DeathRecord>();
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    engine.start();

    // A nested group holding the left patch; a parallel group whose branches
    // share the right output (each adds gain / branches).
    auto outer = std::make_shared<ProbedGroup>(deaths, 100);
    auto inner = std::make_shared<ProbedGroup>(deaths, 101);
    auto left = std::make_shared<GuardedCopier>(2, 0, 1, c.gain, deaths, 1);
    auto parallel = std::make_shared<ParallelGroup>(engine, "right");
    for (int b = 0; b < c.branches; ++b)
        parallel->add(std::make_shared<GuardedCopier>(2, 1, 1, c.gain / static_cast<float>(c.branches), deaths, 10 + b));
    // Each target must be in the tree before a node is placed relative to it, since an add with an
    // unknown target falls back to the head of the main group.
    engine.add(outer);
    engine.add(inner, NodePosition::tail(outer));
    engine.add(left, NodePosition::head(inner));
    engine.add(parallel, NodePosition::after(outer));

    std::vector<float> input(512);
    // A ramp from -0.5 to 0.5 that repeats every 17 frames. Neighbouring frames differ, so a copy
    // shifted by one frame fails the comparison.
    for (int k = 0; k < 512; ++k) input[k] = static_cast<float>(k % 17) / 16.0f - 0.5f;

    // Churn: every block adds a short-lived synth on a free bus mid-block,
    // removes the previous one, and once frees a whole group.
    std::vector<std::shared_ptr<Synthesizer>> transient;
    rig.driver->setGuardRenderThread(true);
    for (int block = 0; block < 12; ++block) {
        auto extra = std::make_shared<ConstantWriter>(40, 1.0f, deaths, 1000 + block);
        // Start offsets go through 0, 37, 74, 111 and 148, and the previous synth leaves at 200,
        // so most blocks are split at two points inside them.
        engine.schedule(extra, engine.currentTime() + 37 * (block % 5));
        if (!transient.empty()) engine.remove(transient.back(), engine.currentTime() + 200);
        transient.push_back(extra);
        if (block == 6) {
            auto doomed = std::make_shared<ProbedGroup>(deaths, 200);
            engine.add(doomed);
            engine.add(std::make_shared<ConstantWriter>(41, 1.0f, deaths, 201), NodePosition::head(doomed));
            // This extra block puts the doomed group and its child into the rendered tree first.
            // Their free is then applied in the guarded step below.
            rig.driver->step(1, {input});
            doomed->free(engine);
        }
        {
            AllocationGuard guard;
            AllocationGuard::Pause self;  // the test thread's own bookkeeping
            rig.driver->step(1, {input});
        }
        for (int k = 0; k < 512; ++k) {
            ASSERT_FLOAT_EQ(rig.bus(0)[k], c.gain * input[k]) << "block " << block << " frame " << k;
            // The right output is a sum of rounded shares, such as three thirds, so it gets an
            // absolute tolerance. The left output comes from a single copy.
            ASSERT_NEAR(rig.bus(1)[k], c.gain * input[k], 1e-6) << "block " << block << " frame " << k;
        }
    }
    rig.driver->setGuardRenderThread(false);

    // Tear it all down.
    engine.remove(outer);
    engine.remove(parallel);
    // Eleven of the twelve have already been removed by the loop. For those the call only gives
    // back its reference, and the synth from block 11 is the one still in the tree.
    for (auto& t : transient) engine.remove(t);
    rig.driver->step(1, {input});
    EXPECT_EQ(rig.bus(0), std::vector<float>(512, 0.0f));
    EXPECT_EQ(engine.synthesizerCount(), 0);
    EXPECT_EQ(engine.groupCount(), 0);
    const std::thread::id renderThread = rig.driver->renderThreadId();
    // The test's own references must go before deaths are counted, or these objects would still be
    // alive.
    outer.reset(), inner.reset(), left.reset(), parallel.reset(), transient.clear();
    rig.drainFreesAndStop();
    // The count is 12 short-lived synths, 3 probed groups, the left copier and the doomed group's
    // writer, plus the branches: 20 in total with 3 branches and 18 with one.
    expectDeathsOffTheRenderThread(*deaths, renderThread, 12u + 3u + 2u + static_cast<std::size_t>(c.branches));
}

// The single-branch case sends the whole gain through one copier, so nothing is summed. The lambda
// makes the case name part of the test name, so names must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Routings, EndToEnd,
                         testing::Values(RoutingCase{"Unity", 1.0f, 3}, RoutingCase{"Half", 0.5f, 3},
                                         RoutingCase{"Inverted", -2.0f, 3}, RoutingCase{"OneBranch", 1.0f, 1}),
                         [](const testing::TestParamInfo<RoutingCase>& info) { return std::string(info.param.name); });

}  // namespace
