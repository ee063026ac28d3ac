// Pedals made by the registry from the test kinds' names and wired by hand
// into a chain on the pedal test rig, each added after the one before it: the
// input x -> negating P1 -> widener W -> negating P2 on both of W's sides, all
// at mix 1 and level 1.
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "tests/BrellinFuzzmoor/Support/PedalTestRig.h"
#include "tests/BrellinFuzzmoor/Support/TestPedalKinds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr int blockSize = PedalTestRig::blockSize;

// A 330 Hz sine of amplitude 0.5 at 48000 samples a second, computed from the absolute sample
// number alone. The feed and the expected values both use it, so they agree without sharing any
// state.
double xAt(std::int64_t n) { return 0.5 * std::sin(2.0 * std::numbers::pi * 330.0 * static_cast<double>(n) / 48000.0); }

// Block b starts at sample b * blockSize, so consecutive blocks continue the same wave without a
// jump in phase.
std::vector<float> blockOfX(int block) {
    std::vector<float> x(blockSize);
    for (int k = 0; k < blockSize; ++k) x[static_cast<std::size_t>(k)] = static_cast<float>(xAt(block * blockSize + k));
    return x;
}

// Goes through the registry by name, so the kind must already be registered when this runs. The
// null check is an EXPECT because googletest's ASSERT macros return without a value and can't be
// used in a function that returns one.
template <class Kind>
std::shared_ptr<Pedal> makeByName() {
    std::shared_ptr<Pedal> pedal = PedalRegistry::makePedal(PedalType(Kind::typeName));
    EXPECT_NE(pedal, nullptr) << Kind::typeName;
    return pedal;
}

// Member order matters. Members are built from top to bottom, so the death record and the
// registrations exist before makeByName() runs, and the rig exists before its buses, feed and
// clock. Destruction runs in reverse, so the chain lets go of its pedals before the rig, the
// registrations and the recording end. The constructor body does the wiring once all members are
// ready.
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
        rig.addAfter(feed, p1);
        rig.addAfter(p1, w);
        rig.addAfter(w, p2);
        rig.addAfter(p2, sync);
    }

    // Returns a new vector of shared pointers in chain order, so while the result lives it keeps
    // all four pedals alive.
    std::vector<std::shared_ptr<Pedal>> pedals() const { return {p1, w, p2, sync}; }

    std::shared_ptr<DeathRecord> deaths = std::make_shared<DeathRecord>();
    ScopedPedalDeathRecord recording{deaths};
    ScopedTestPedalRegistrations registrations;
    PedalTestRig rig;
    const int inputBus = rig.newBus();
    const int p1Out = rig.newBus();
    const int wLeft = rig.newBus();
    const int wRight = rig.newBus();
    const int p2Left = rig.newBus();
    const int p2Right = rig.newBus();
    const int syncOut = rig.newBus();
    std::shared_ptr<FeedSynth> feed = rig.addFeed(inputBus, xAt);
    std::shared_ptr<BrellinClock> clock = std::make_shared<BrellinClock>(rig.sharedEngine(), 120.0);
    std::shared_ptr<Pedal> p1 = makeByName<NegatingTestPedal>();
    std::shared_ptr<Pedal> w = makeByName<WidenerTestPedal>();
    std::shared_ptr<Pedal> p2 = makeByName<NegatingTestPedal>();
    // Held as its concrete type, through which the clock and the tempo sync are set; the cast
    // yields null if the registry made another kind.
    std::shared_ptr<SyncTestPedal> sync = std::dynamic_pointer_cast<SyncTestPedal>(makeByName<SyncTestPedal>());
};

TEST(PedalChainTest, EachPedalWritesItsSidesFromTheSecondBlockOn) {
    Chain chain;
    ASSERT_NE(chain.sync, nullptr);
    for (int block = 0; block < 4; ++block) {
        const std::vector<float> x = blockOfX(block);
        chain.rig.step();
        // Block 0 is rendered but not compared. Block 1 is then checked against samples from
        // blockSize on, not from 0, so the chain has to keep pace with the input and may not lag
        // by a block.
        if (block == 0) continue;
        // Signs follow the wiring: P1 turns x into -x, W passes -x on the left and gives +x on the
        // right, and P2 negates both sides, giving +x left and -x right.
        const struct {
            int bus;
            double sign;
        } expected[] = {{chain.p1Out, -1.0},
                        {chain.wLeft, -1.0},
                        {chain.wRight, 1.0},
                        {chain.p2Left, 1.0},
                        {chain.p2Right, -1.0}};
        for (const auto& e : expected) {
            const std::vector<float> out = chain.rig.bus(e.bus);
            for (int k = 0; k < blockSize; ++k)
                ASSERT_NEAR(out[static_cast<std::size_t>(k)], e.sign * x[static_cast<std::size_t>(k)], 1e-6)
                    << "bus " << e.bus << ", block " << block << ", sample " << k;
        }
    }
}

TEST(PedalChainTest, TheRenderNeitherAllocatesNorFreesWhileTheMainThreadMovesControlsAndThePedalsDieOffIt) {
    auto chain = std::make_unique<Chain>();
    ASSERT_NE(chain->sync, nullptr);
    SynthesisEngine& engine = chain->rig.engine();
    // Renders two blocks before counting, so the count below is taken from a running graph.
    chain->rig.step(2);
    const int countWithPedals = engine.synthesizerCount();
    constexpr int feeds = 1;
    // The feed counts as a synthesizer too, so the engine holds five: one feed and four pedals.
    ASSERT_EQ(countWithPedals - feeds, 4);

    const NoteDivision divisions[] = {NoteDivision::quarter, NoteDivision::eighth, NoteDivision::dottedEighth};
    // The main thread may allocate between blocks; the render may not.
    const auto heard = chain->rig.renderGuarded(1000, {chain->syncOut}, [&chain, &divisions](int block) {
        // Ramps from 0 to 1 over 50 blocks and then jumps back: block 49 gives 1.0, block 50 gives
        // 0. Mix follows it directly, while level falls from 1.0 to 0.5.
        const double phase = (block % 50) / 49.0;
        for (const std::shared_ptr<Pedal>& pedal : chain->pedals()) {
            pedal->setMix(phase);
            pedal->setLevel(1.0 - 0.5 * phase);
            // Bypass flips on multiples of 97, which is out of step with the 50-block ramp, so the
            // flips meet different mix and level values.
            if (block % 97 == 0) pedal->setBypass(pedal->bypass() < 0.5 ? 1.0 : 0.0);
        }
        // Only multiples of 10 get here, so the tempo steps through 90, 100 and so on to 140, then
        // returns to 90 at block 60. The division advances at each step: block 0 uses a quarter,
        // 10 an eighth, 20 a dotted eighth, 30 a quarter again.
        if (block % 10 == 0) {
            chain->clock->setBpm(90.0 + block % 60);
            chain->sync->setSync(TempoSync::division(divisions[(block / 10) % 3]), "time");
        }
    });
    // With mix, level, bypass and tempo all moving there is no simple expected wave, so the output
    // is only required to be free of NaN and infinity.
    for (float out : chain->rig.bus(chain->syncOut)) ASSERT_TRUE(std::isfinite(out));
    for (float out : heard[0]) ASSERT_TRUE(std::isfinite(out));

    // Removal takes the count back; the pedals die off the render thread.
    const std::thread::id renderThread = chain->rig.driver().renderThreadId();
    for (const std::shared_ptr<Pedal>& pedal : chain->pedals()) ASSERT_TRUE(engine.remove(pedal));
    // A second owner of the record, because chain.reset() below destroys the chain's own pointer
    // before the deaths are checked. The render thread's id is read early for the same reason, as
    // the rig goes with the chain.
    std::shared_ptr<DeathRecord> deaths = chain->deaths;
    chain->p1.reset();
    chain->w.reset();
    chain->p2.reset();
    chain->sync.reset();
    // Called after the chain has dropped its own pointers, so that they no longer keep the removed
    // pedals alive at this point.
    chain->rig.releaseRemoved();
    EXPECT_EQ(engine.synthesizerCount(), countWithPedals - 4);
    chain.reset();
    expectDeathsOffTheRenderThread(*deaths, renderThread, 4);
}

}  // namespace
}  // namespace fuzzmoor::test
