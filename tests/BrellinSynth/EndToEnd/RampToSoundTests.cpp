// A routine glides a live parameter on the engine's clock while the engine
// renders it to a bus: every 10 ms of virtual time the target moves one step,
// and each rendered block lands on the target written before it.
#include "BrellinSynth/Engine/Parameters/LiveParam.h"
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Sequencing/BrellinRoutine.h"
#include "BrellinSynth/Sequencing/BrellinRoutineContext.h"
#include "BrellinSynth/Sequencing/RoutineControl.h"
#include "tests/support/EngineTestRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

using namespace std::chrono_literals;

class Level final : public SynthesizerBase {
public:
    LiveParam level{this, "level", 0.0};
    void build() override { output(ValidBus(std::int64_t{5}), level.projectedAsValidInput()); }
};

TEST(RampToSoundTest, TheRenderedLevelFollowsEachStepOfARoutinesRamp) {
    // One block is 10 ms, the ramp's step: a block per step.
    EngineRig rig([](SynthesisEngineConfig& config) {
        config.blockSize = 480;
        config.sampleRate = 48000.0;
    });
    SynthesisEngine& engine = *rig.engine;
    engine.start();
    auto synth = std::make_shared<Level>();
    engine.add(synth);
    rig.driver->step(1);
    ParameterNode& node = *synth->level.node();

    BrellinRoutine routine([&](BrellinRoutineContext& context) { context.ramp(node, 1.0, 0.1); });
    routine.start(rig.engine);

    float previous = 0.0f;
    for (int step = 1; step <= 10; ++step) {
        const double expected = step / 10.0;
        // The body writes a step and then sleeps until the clock moves on: the
        // value can't run ahead of the clock, so waiting for it is safe.
        for (double seen = node.value(); seen != expected; seen = node.value()) {
            ASSERT_LT(seen, expected) << "a step was skipped";
            std::this_thread::yield();
        }
        rig.driver->step(1);
        const std::vector<float> out = rig.bus(5);
        EXPECT_FLOAT_EQ(out.back(), static_cast<float>(expected)) << "step " << step;
        // Within the block the level glides from the last step, never past it.
        for (float sample : out) {
            EXPECT_GE(sample, previous - 1e-6f);
            EXPECT_LE(sample, static_cast<float>(expected) + 1e-6f);
        }
        previous = out.back();
        EXPECT_DOUBLE_EQ(node.value(), expected) << "the next step waits for the clock";
        rig.main.clock().advance(10ms);
    }
    routine.control().waitForThread();
    EXPECT_EQ(node.value(), 1.0) << "the ramp ends on the target exactly";
    rig.driver->step(1);
    for (float sample : rig.bus(5)) EXPECT_EQ(sample, 1.0f);
    rig.drainFreesAndStop();
}

}  // namespace
}  // namespace fuzzmoor::test
