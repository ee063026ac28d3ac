// The tuner's tracker as the board will wire it: the input bus into a pitch
// tracker at the tuner's settings, its frequency and confidence written to two
// buses. Rendered by the engine on the stepping driver, the render guarded.
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Generators/Analysis/FreqTracker.h"
#include "BrellinSynth/Generators/Routing/ChannelSelect.h"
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

constexpr int blockSize = 512;
constexpr int inputBus = 2;  // after the two outputs
constexpr int frequencyBus = 3;
constexpr int confidenceBus = 4;

class Tuner final : public SynthesizerBase {
public:
    void build() override {
        auto tracker = std::make_shared<FreqTracker>(FreqTracker::Parameters{
            .in = input(ValidBus(std::int64_t{inputBus})), .fftSize = 512, .minFreq = 38.0, .maxFreq = 660.0,
            .decimation = 8});
        output(ValidBus(std::int64_t{frequencyBus}), tracker->frequency());
        output(ValidBus(std::int64_t{confidenceBus}), tracker->confidence());
    }
};

TEST(TunerChainTest, OpenStringsReadWithinThreeCentsAndSilenceReadsNothing) {
    struct Case {
        double frequency;  // 0: silence
    };
    const std::vector<Case> cases = {{82.41}, {110.0}, {146.83}, {196.0}, {246.94}, {329.63}, {0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frequency);
        EngineRig rig;
        rig.engine->start();
        rig.engine->add(std::make_shared<Tuner>());
        // 512 samples at decimation 8 fill the ring after 4096 input samples;
        // a second of input leaves many analyses after that.
        constexpr int blocks = 94;
        float frequency = -1.0f, confidence = -1.0f;
        rig.driver->setGuardRenderThread(true);
        {
            AllocationGuard guard;
            AllocationGuard::Pause self;
            for (int b = 0; b < blocks; ++b) {
                std::vector<float> in(blockSize);
                for (int i = 0; i < blockSize; ++i)
                    in[i] = static_cast<float>(
                        0.5 * std::sin(2.0 * std::numbers::pi * c.frequency * (b * blockSize + i) / 48000.0));
                rig.driver->step(1, {in});
            }
            frequency = rig.bus(frequencyBus).back();
            confidence = rig.bus(confidenceBus).back();
        }
        rig.driver->setGuardRenderThread(false);
        if (c.frequency == 0.0) {
            EXPECT_EQ(frequency, 0.0f);
            EXPECT_EQ(confidence, 0.0f);
        } else {
            EXPECT_NEAR(1200.0 * std::log2(frequency / c.frequency), 0.0, 3.0) << "read " << frequency << " Hz";
            EXPECT_GT(confidence, 0.9f);
        }
        rig.drainFreesAndStop();
    }
}

}  // namespace
}  // namespace fuzzmoor::test
