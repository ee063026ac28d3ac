/*
 * Renders the same children through a ParallelGroup and through a plain Group and expects
 * identical audio and control buses. render() builds a fresh engine for each run and returns the
 * buses as one flat vector, so a single comparison covers them all. The remaining tests cover no
 * children, a lone child, children sharing a bus and a child that skips a block.
 */
#include "BrellinSynth/Engine/Nodes/ParallelGroup.h"
#include "tests/support/EngineTestRig.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

/// Writes a bus whose samples depend on the child and the sample time, and a control bus.
class Patterned : public Synthesizer {
public:
    Patterned(int bus, int seed) : _bus(bus), _seed(seed) {}
    // Adds to the bus, so children can share one. Values are multiples of 0.125 and sum exactly in
    // float whatever the order: seed 1 at sample time 512 gives (7 + 512) % 13 = 12, which is 1.5.
    void evaluate(const SynthGraph& graph, int count) override {
        float* out = writableBus(graph, _bus) + graph.busOffset;
        for (int k = 0; k < count; ++k)
            out[k] += static_cast<float>((_seed * 7 + graph.segmentSampleTime + k) % 13) * 0.125f;
        // Where a write list is supplied, the control change goes there; otherwise it is applied
        // to the engine's bus directly. Both add 1 per call, so the totals should agree.
        if (graph.controlWrites != nullptr)
            graph.controlWrites->push(_seed % 3, 1.0f, ControlBusWrites::Mode::add);
        else
            graph.engine->controlBuses()[_seed % 3] += 1.0f;
        lastThread = std::this_thread::get_id();
    }
    std::thread::id lastThread;

private:
    int _bus, _seed;
};

/// Renders 2 blocks with `container` holding the children and returns buses 0..7 after the second
/// and control buses 0..2.
std::vector<float> render(bool parallel, int children) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    std::shared_ptr<Synthesizer> container;
    if (parallel) {
        auto group = std::make_shared<ParallelGroup>(engine);
        // Children use buses 3 to 6; from the fifth on they share, as child 4 joins child 0 on bus
        // 3.
        for (int i = 0; i < children; ++i) group->add(std::make_shared<Patterned>(i % 4 + 3, i));
        container = group;
        engine.add(container);
    } else {
        auto group = std::make_shared<Group>();
        engine.add(group);
        // Counts down because each add goes to the head, which leaves the children in the order 0,
        // 1, 2 as in the parallel case.
        for (int i = children - 1; i >= 0; --i)
            engine.add(std::make_shared<Patterned>(i % 4 + 3, i), NodePosition::head(group));
        container = group;
    }
    engine.start();
    // An event in the middle of the second block splits it into segments.
    engine.schedule(std::make_shared<ConstantWriter>(9, 0.0f), engine.currentTime() + 512 + 100);
    rig.driver->step(2);
    std::vector<float> out;
    for (int bus = 0; bus < 8; ++bus) {
        const auto samples = rig.bus(bus);
        out.insert(out.end(), samples.begin(), samples.end());
    }
    for (int c = 0; c < 3; ++c) out.push_back(engine.controlBuses()[c]);
    return out;
}

TEST(ParallelGroupTest, OneToEightChildrenEqualThePlainGroup) {
    for (int children = 1; children <= 8; ++children)
        EXPECT_EQ(render(true, children), render(false, children)) << children << " children";
}

TEST(ParallelGroupTest, NoChildrenRendersNothingAndOneChildStaysOnTheCaller) {
    // Without a render thread of its own, the engine renders on the test's thread, which the
    // thread comparison below depends on.
    EngineRig rig({}, {.ownRenderThread = false});
    SynthesisEngine& engine = *rig.engine;
    auto empty = std::make_shared<ParallelGroup>(engine, "empty");
    auto single = std::make_shared<ParallelGroup>(engine);
    auto child = std::make_shared<Patterned>(4, 1);
    single->add(child);
    engine.add(empty);
    engine.add(single);
    engine.start();
    rig.driver->step(1);
    EXPECT_EQ(child->lastThread, std::this_thread::get_id());
    // Bus 4 is left out because the single child writes there.
    for (int bus : {0, 1, 2, 3, 5}) EXPECT_EQ(rig.bus(bus), std::vector<float>(512, 0.0f)) << bus;
    EXPECT_NE(rig.bus(4), std::vector<float>(512, 0.0f));
    EXPECT_EQ(engine.groupCount(), 2);
    EXPECT_EQ(engine.synthesizerCount(), 0);  // branches are the group's, not the engine's
}

TEST(ParallelGroupTest, ChildrenOnOneBusSumAndSilentChildrenAddNothing) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    auto group = std::make_shared<ParallelGroup>(engine);
    group->add(std::make_shared<ConstantWriter>(4, 0.25f));
    group->add(std::make_shared<ConstantWriter>(4, 0.5f));
    group->add(std::make_shared<Synthesizer>());  // writes nothing
    engine.add(group);
    engine.start();
    rig.driver->step(2);
    // Exactly 0.75 after two blocks, so the children's sum does not build up from one block to the
    // next.
    EXPECT_EQ(rig.bus(4), std::vector<float>(512, 0.75f));
    EXPECT_EQ(rig.bus(5), std::vector<float>(512, 0.0f));
}

/// Writes its bus only while `active`.
class Intermittent : public Synthesizer {
public:
    void evaluate(const SynthGraph& graph, int count) override {
        // Returns before asking for the bus, so an inactive child does not touch it at all.
        if (!active) return;
        float* out = writableBus(graph, 4) + graph.busOffset;
        for (int k = 0; k < count; ++k) out[k] += 1.0f;
    }
    bool active = true;
};

TEST(ParallelGroupTest, ABusWrittenAgainAfterASkippedSegmentCarriesNoStaleSamples) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    auto group = std::make_shared<ParallelGroup>(engine);
    auto intermittent = std::make_shared<Intermittent>();
    group->add(intermittent);
    // A second child, because a lone one would stay on the caller's thread.
    group->add(std::make_shared<ConstantWriter>(6, 1.0f));
    engine.add(group);
    engine.start();
    engine.schedule(std::make_shared<Synthesizer>(), engine.currentTime() + 200);  // splits block 1 at 200
    rig.driver->step(1);
    // The child is silent for the whole second block and writes again in the third. Samples left
    // over from the first block would make the result 2.0 instead of 1.0.
    intermittent->active = false;
    rig.driver->step(1);
    intermittent->active = true;
    rig.driver->step(1);
    EXPECT_EQ(rig.bus(4), std::vector<float>(512, 1.0f));
}

}  // namespace
}  // namespace fuzzmoor::test
