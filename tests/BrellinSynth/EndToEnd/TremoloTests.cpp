// The tremolo the amplifiers build: the input times a sine LFO whose rate is a
// user parameter, scaled so that the gain swings between 1 - 2h and 1.
// Rendered by the engine on the stepping driver, the render thread guarded.
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Engine/Parameters/UIParam.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "BrellinSynth/Generators/Oscillators/OscSin.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/EngineTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr int inputBus = 2;  // after the two outputs
constexpr int blockSize = 512;
constexpr double depth = 0.5;

class Tremolo final : public SynthesizerBase {
public:
    UIParam rate{this, "rate", 5.0};

    void build() override {
        auto lfo = std::make_shared<OscSin::Audio>(OscSin::Parameters{.freq = rate.node(),
                                                                      .phase = 0.0,
                                                                      .interpolation = TableInterpolation::linear,
                                                                      .mul = depth,
                                                                      .add = 1.0 - depth});
        output(ValidBus(std::int64_t{0}), input(ValidBus(std::int64_t{inputBus})) * lfo);
    }
};

TEST(TremoloTest, TheGainFollowsOneMinusDepthPlusDepthTimesTheSineOfTheRate) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    engine.start();
    engine.add(std::make_shared<Tremolo>());
    // A steady input of 1 shows the gain itself; 0.5 s is two and a half LFO cycles.
    const std::vector<float> ones(blockSize, 1.0f);
    constexpr int blocks = 47;
    std::vector<float> gain;
    rig.driver->setGuardRenderThread(true);
    {
        AllocationGuard guard;
        AllocationGuard::Pause self;
        for (int b = 0; b < blocks; ++b) {
            rig.driver->step(1, {ones});
            const std::vector<float> out = rig.bus(0);
            gain.insert(gain.end(), out.begin(), out.end());
        }
    }
    rig.driver->setGuardRenderThread(false);
    double lowest = 1.0;
    for (std::size_t n = 0; n < gain.size(); ++n) {
        const double t = static_cast<double>(n) / 48000.0;
        const double expected = 1.0 - depth + depth * std::sin(2.0 * std::numbers::pi * 5.0 * t);
        ASSERT_NEAR(gain[n], expected, 1e-6) << "sample " << n;
        lowest = std::min(lowest, static_cast<double>(gain[n]));
    }
    EXPECT_NEAR(lowest, 1.0 - 2.0 * depth, 1e-6) << "the trough is reached";
    rig.drainFreesAndStop();
}

}  // namespace
}  // namespace fuzzmoor::test
