// Pedals wired by hand into a chain on the engine, each added after the one
// before it: the input x -> negating P1 -> widener W -> negating P2 on both
// of W's sides, all at mix 1 and level 1. Rendered on the stepping driver.
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "tests/BrellinFuzzmoor/Support/TestPedalKinds.h"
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
constexpr int inputBus = 2;  // the driver's one input: the feed
constexpr int p1Out = 20;
constexpr int wLeft = 21;
constexpr int wRight = 22;
constexpr int p2Left = 23;
constexpr int p2Right = 24;
constexpr int syncOut = 25;

std::vector<float> blockOfX(int block) {
    std::vector<float> x(blockSize);
    for (int k = 0; k < blockSize; ++k)
        x[static_cast<std::size_t>(k)] =
            static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 330.0 * (block * blockSize + k) / 48000.0));
    return x;
}

struct Chain {
    Chain() {
        p1->setInputBus(inputBus);
        p1->setOutputBus(p1Out);
        w->setInputBus(p1Out);
        w->setOutputBus(wLeft);
        w->setOutputBusRight(wRight);
        p2->setInputBus(wLeft);
        p2->setInputBusRight(wRight);
        p2->setOutputBus(p2Left);
        p2->setOutputBusRight(p2Right);
        sync->setInputBus(p2Left);
        sync->setOutputBus(syncOut);
        sync->setClock(clock);
        rig.engine->start();
        rig.engine->add(p1);
        rig.engine->add(w, NodePosition::after(p1));
        rig.engine->add(p2, NodePosition::after(w));
        rig.engine->add(sync, NodePosition::after(p2));
    }

    std::vector<std::shared_ptr<Pedal>> pedals() const { return {p1, w, p2, sync}; }

    EngineRig rig;
    std::shared_ptr<DeathRecord> deaths = std::make_shared<DeathRecord>();
    ScopedPedalDeathRecord recording{deaths};
    std::shared_ptr<BrellinClock> clock = std::make_shared<BrellinClock>(rig.engine, 120.0);
    std::shared_ptr<Pedal> p1 = std::make_shared<NegatingTestPedal>();
    std::shared_ptr<Pedal> w = std::make_shared<WidenerTestPedal>();
    std::shared_ptr<Pedal> p2 = std::make_shared<NegatingTestPedal>();
    std::shared_ptr<SyncTestPedal> sync = std::make_shared<SyncTestPedal>();
};

TEST(PedalChainTest, EachPedalWritesItsSidesFromTheSecondBlockOn) {
    Chain chain;
    for (int block = 0; block < 4; ++block) {
        const std::vector<float> x = blockOfX(block);
        chain.rig.driver->step(1, {x});
        if (block == 0) continue;
        const struct {
            int bus;
            double sign;
        } expected[] = {{p1Out, -1.0}, {wLeft, -1.0}, {wRight, 1.0}, {p2Left, 1.0}, {p2Right, -1.0}};
        for (const auto& e : expected) {
            const std::vector<float> out = chain.rig.bus(e.bus);
            for (int k = 0; k < blockSize; ++k)
                ASSERT_NEAR(out[static_cast<std::size_t>(k)], e.sign * x[static_cast<std::size_t>(k)], 1e-6)
                    << "bus " << e.bus << ", block " << block << ", sample " << k;
        }
    }
    chain.rig.drainFreesAndStop();
}

TEST(PedalChainTest, TheRenderNeitherAllocatesNorFreesWhileTheMainThreadMovesControlsAndThePedalsDieOffIt) {
    auto chain = std::make_unique<Chain>();
    SynthesisEngine& engine = *chain->rig.engine;
    const std::vector<float> x = blockOfX(0);
    chain->rig.driver->step(2, {x});
    const int countWithPedals = engine.synthesizerCount();
    ASSERT_EQ(countWithPedals, 4);

    const NoteDivision divisions[] = {NoteDivision::quarter, NoteDivision::eighth, NoteDivision::dottedEighth};
    chain->rig.driver->setGuardRenderThread(true);
    {
        AllocationGuard guard;
        AllocationGuard::Pause self;  // the main thread may allocate
        for (int block = 0; block < 1000; ++block) {
            const double phase = (block % 50) / 49.0;
            for (const std::shared_ptr<Pedal>& pedal : chain->pedals()) {
                pedal->setMix(phase);
                pedal->setLevel(1.0 - 0.5 * phase);
                if (block % 97 == 0) pedal->setBypass(pedal->bypass() < 0.5 ? 1.0 : 0.0);
            }
            if (block % 10 == 0) {
                chain->clock->setBpm(90.0 + block % 60);
                chain->sync->setSync(TempoSync::division(divisions[(block / 10) % 3]), "time");
            }
            chain->rig.driver->step(1, {x});
        }
    }
    chain->rig.driver->setGuardRenderThread(false);
    for (float out : chain->rig.bus(syncOut)) ASSERT_TRUE(std::isfinite(out));

    // Removal takes the count back; the pedals die off the render thread.
    const std::thread::id renderThread = chain->rig.driver->renderThreadId();
    for (const std::shared_ptr<Pedal>& pedal : chain->pedals()) ASSERT_TRUE(engine.remove(pedal));
    chain->rig.driver->step(1, {x});
    EXPECT_EQ(engine.synthesizerCount(), countWithPedals - 4);
    std::shared_ptr<DeathRecord> deaths = chain->deaths;
    chain->p1.reset();
    chain->w.reset();
    chain->p2.reset();
    chain->sync.reset();
    chain->rig.drainFreesAndStop();
    chain.reset();
    expectDeathsOffTheRenderThread(*deaths, renderThread, 4);
}

}  // namespace
}  // namespace fuzzmoor::test
