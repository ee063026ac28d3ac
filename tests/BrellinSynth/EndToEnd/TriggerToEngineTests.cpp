// A trigger sent on the render thread reaches a handler on "brellin.trigger",
// whose engine change travels through the message context to the main thread
// and into the tree.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Engine/Core/BrellinMessageContext.h"
#include "BrellinSynth/Graph/ConstantGeneratorInput.h"
#include "BrellinSynth/Engine/Nodes/NodeTreeMirror.h"
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Engine/Core/TriggerListener.h"
#include "Platform/SerialQueue.h"
#include "tests/support/EngineTestRig.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

/// A root that pushes one trigger {5, 0.25, t} at the first frame of the first
/// segment it renders, and signals the listener.
class TriggerOnce final : public AudioGenerator {
public:
    TriggerOnce() : AudioGenerator(1) {}
    BlockResult computeSamples(const SynthGraph& graph, int count) override {
        checkCount(count);
        if (!_sent) {
            _sent = true;
            SynthesisEngine& engine = SynthesisEngine::rendering(graph);
            engine.triggerQueue().enqueue(TriggerEvent{5, 0.25, engine.currentTime() + graph.busOffset});
            engine.signalTrigger();
        }
        return _result.view();
    }

private:
    bool _sent = false;
};

class TriggerSource final : public SynthesizerBase {
public:
    void build() override { addOutputGenerator(std::make_shared<TriggerOnce>()); }
};

class Tone final : public SynthesizerBase {
public:
    void build() override { output(ValidBus(std::int64_t{5}), std::make_shared<ConstantGeneratorInput>(0.5)); }
};

bool contains(const NodeTreeSnapshot::Node& node, const std::string& name) {
    if (node.displayName == name) return true;
    for (const auto& child : node.children)
        if (contains(child, name)) return true;
    return false;
}

TEST(TriggerToEngineTest, AHandlerAddsASynthesizerThroughTheMessageContext) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    auto tone = std::make_shared<Tone>();

    std::mutex mutex;
    std::condition_variable handled;
    bool done = false;
    double seenValue = 0.0;
    bool onTriggerQueue = false;
    auto listener = TriggerListener::make(rig.engine);
    listener->addHandler(5, [&](const TriggerEvent& event, TriggerContext& context) {
        dynamic_cast<BrellinMessageContext&>(context).add(tone);
        std::lock_guard lock(mutex);
        seenValue = event.value;
        onTriggerQueue = listener->handlerQueue().isCurrent();
        done = true;
        handled.notify_all();
    });
    listener->start();  // before the engine: its start installs the wake
    engine.start();
    engine.add(std::make_shared<TriggerSource>());
    rig.driver->step(1);

    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(handled.wait_for(lock, std::chrono::seconds(20), [&] { return done; }));
    }
    EXPECT_EQ(seenValue, 0.25);
    EXPECT_TRUE(onTriggerQueue);
    EXPECT_FALSE(contains(engine.nodeTreeMirror().snapshot().root, "Tone")) << "nothing before main turns";

    rig.driver->step(2);  // time moves on before the main thread runs the work
    const std::int64_t whenRun = engine.currentTime();
    rig.main.pump();
    EXPECT_TRUE(contains(engine.nodeTreeMirror().snapshot().root, "Tone"));
    EXPECT_EQ(rig.bus(5), std::vector<float>(512, 0.0f));

    rig.driver->step(1);  // scheduled at the time read on main: the first frame of this block
    EXPECT_EQ(whenRun, 3 * 512);
    EXPECT_EQ(rig.bus(5), std::vector<float>(512, 0.5f));
    EXPECT_EQ(engine.synthesizerCount(), 2);

    listener->stop();
    rig.drainFreesAndStop();
}

}  // namespace
}  // namespace fuzzmoor::test
