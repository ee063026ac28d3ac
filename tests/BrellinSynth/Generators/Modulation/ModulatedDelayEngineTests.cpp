// The chorus and the flanger as a synthesizer on the engine runs them: read
// from the input bus, every parameter a live knob, the chorus's sides and the
// flanger onto three buses. Rendered on the stepping driver with the render
// thread guarded while the main thread turns the knobs.
#include "tests/support/AllocationGuard.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/ModulationRack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr int inputBus = 2;  // after the two outputs
constexpr int flangerBus = 3;
constexpr int blockSize = 512;
constexpr double sampleRate = 48000.0;

/// Block `b` of a decaying 220 Hz tone.
std::vector<float> toneBlock(int b) {
    std::vector<float> block(blockSize);
    for (int i = 0; i < blockSize; ++i) {
        const double n = static_cast<double>(b) * blockSize + i;
        block[static_cast<std::size_t>(i)] = static_cast<float>(
            0.5 * std::exp(-n / (2.0 * sampleRate)) * std::sin(2.0 * std::numbers::pi * 220.0 * n / sampleRate));
    }
    return block;
}

struct Rendered {
    std::vector<float> buses[3];  // chorus left, chorus right, flanger
};

/// Renders `blocks` blocks of the tone with the render thread guarded;
/// `beforeBlock(b, rack)` runs on the main thread before block b.
template <class BeforeBlock>
Rendered renderGuarded(int blocks, BeforeBlock beforeBlock) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    engine.start();
    auto rack = std::make_shared<ModulationRack>(
        ModulationRack::Buses{.input = inputBus, .chorusLeft = 0, .chorusRight = 1, .flanger = flangerBus, .spring = {}});
    engine.add(rack);
    rig.driver->step(1);  // the add lands; the rack renders from the next block
    Rendered out;
    rig.driver->setGuardRenderThread(true);
    {
        AllocationGuard guard;
        AllocationGuard::Pause self;
        for (int b = 0; b < blocks; ++b) {
            beforeBlock(b, *rack);
            rig.driver->step(1, {toneBlock(b)});
            int k = 0;
            for (const int bus : {0, 1, flangerBus}) {
                const std::vector<float> samples = rig.bus(bus);
                out.buses[k].insert(out.buses[k].end(), samples.begin(), samples.end());
                ++k;
            }
        }
    }
    rig.driver->setGuardRenderThread(false);
    rig.drainFreesAndStop();
    return out;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b, std::size_t from, std::size_t to) {
    return std::memcmp(a.data() + from, b.data() + from, sizeof(float) * (to - from)) == 0;
}

TEST(ModulatedDelayEngineTest, KnobsMovedOnTheMainThreadSoundFromTheNextBlockAndNothingAllocates) {
    constexpr int blocks = 120;
    constexpr int firstMove = 40;
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const Rendered still = renderGuarded(blocks, [](int, ModulationRack&) {});
    // Every live input moves, some of them out of range or to NaN, a few
    // times over.
    const Rendered moved = renderGuarded(blocks, [](int b, ModulationRack& rack) {
        if (b < firstMove || b % 10 != 0) return;
        const bool odd = (b / 10) % 2 == 1;
        rack.chorusDelay.set(odd ? 0.012 : 0.5);  // beyond the longest delay
        rack.chorusDepth.set(odd ? 2.0 : -1.0);
        rack.chorusRate.set(odd ? 6.0 : 0.1);
        rack.chorusMix.set(odd ? nan : 0.2);
        rack.flangerDelay.set(odd ? 0.0 : nan);
        rack.flangerDepth.set(odd ? 0.2 : 1.0);
        rack.flangerRate.set(odd ? 3.0 : 0.5);
        rack.flangerFeedback.set(odd ? 5.0 : -1.0);
        rack.flangerMix.set(odd ? 1.0 : 0.7);
    });

    const auto at = [](int block) { return static_cast<std::size_t>(block) * blockSize; };
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(testing::Message() << "bus " << k);
        for (const Rendered* r : {&still, &moved}) {
            double energy = 0.0;
            for (const float v : r->buses[k]) {
                ASSERT_TRUE(std::isfinite(v));
                energy += static_cast<double>(v) * v;
            }
            EXPECT_GT(std::sqrt(energy / static_cast<double>(r->buses[k].size())), 0.01) << "not silent";
        }
        EXPECT_TRUE(sameBits(still.buses[k], moved.buses[k], 0, at(firstMove))) << "nothing changes before the move";
        EXPECT_FALSE(sameBits(still.buses[k], moved.buses[k], at(firstMove), at(firstMove + 1)))
            << "the moved knobs sound in the next block";
    }
    EXPECT_FALSE(sameBits(still.buses[0], still.buses[1], 0, at(blocks))) << "the chorus's sides differ";
}

}  // namespace
}  // namespace fuzzmoor::test
