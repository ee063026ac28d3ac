// The two freeze kinds on the pedal test rig: FreezVerb's delayed release on
// the manual clock, what a press does before any graph exists, and what a
// build resets; TunedVerb's silence before a capture and after a capture of
// silence, and its refusal on a stereo board.
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/FuzzmoorError.h"
#include "BrellinFuzzmoor/Pedals/Freeze/FreezVerbPedal.h"
#include "BrellinFuzzmoor/Pedals/Freeze/TunedVerbPedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinSynth/Generators/Spectral/SpectralCrossMap.h"
#include "BrellinSynth/Generators/Spectral/SpectralFreeze.h"
#include "tests/BrellinFuzzmoor/Support/BoardRig.h"
#include "tests/BrellinFuzzmoor/Support/PedalGraphChecks.h"
#include "tests/BrellinFuzzmoor/Support/PedalTestRig.h"
#include "tests/BrellinFuzzmoor/Support/TestPedalKinds.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/SignalRender.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace std::chrono_literals;

template <class Kind>
std::shared_ptr<Kind> make(const char* type) {
    return std::dynamic_pointer_cast<Kind>(PedalRegistry::makePedal(type));
}

/// A pedal of the kind wired from a fed sine to a bus of its own and added.
template <class Kind>
struct Wired {
    explicit Wired(const char* type) : pedal(make<Kind>(type)) {
        const int in = rig.newBus();
        out = rig.newBus();
        feed = rig.addFeed(in, [](std::int64_t n) { return 0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * n / 48000.0); });
        pedal->setSampleRate(PedalTestRig::sampleRate);
        pedal->setHostEngine(rig.sharedEngine());
        pedal->setInputBus(in);
        pedal->setOutputBus(out);
    }
    void add() { rig.addAfter(feed, pedal); }

    PedalTestRig rig;
    std::shared_ptr<Kind> pedal;
    std::shared_ptr<FeedSynth> feed;
    int out = 0;
};

bool allFrozen(const FreezVerbPedal& pedal) {
    for (const auto& freeze : pedal.freezeProcessors())
        if (!freeze->isFrozen()) return false;
    return !pedal.freezeProcessors().empty();
}

TEST(FreezVerbPedalTest, TheReleaseLetsTheFreezeGoAfterRiseButNeverSoonerThanAFiftiethOfASecond) {
    struct Case {
        double rise;
        std::chrono::milliseconds delay;
    };
    for (const Case c : {Case{0.02, 50ms}, Case{4.0, 4000ms}, Case{0.4, 400ms}}) {
        SCOPED_TRACE(c.rise);
        Wired<FreezVerbPedal> w("FreezVerb");
        w.add();
        setControl(*w.pedal, "Rise", c.rise);
        ASSERT_EQ(w.pedal->freezeProcessors().size(), 1u);
        w.pedal->toggleFreeze();
        // Two frames measured, then the capture: three hops.
        w.rig.step(3);
        ASSERT_TRUE(allFrozen(*w.pedal));
        w.pedal->toggleFreeze();
        EXPECT_FALSE(w.pedal->isFrozen());
        EXPECT_EQ(w.pedal->frozen.value(), 0.0);
        w.rig.main().advance(c.delay - 1ms);
        w.rig.step(2);
        EXPECT_TRUE(allFrozen(*w.pedal)) << "released before its time";
        w.rig.main().advance(1ms);
        EXPECT_FALSE(w.pedal->freezeProcessors()[0]->isFrozen());
        EXPECT_FALSE(w.pedal->freezeProcessors()[0]->isCapturePending());
    }
}

TEST(FreezVerbPedalTest, FreezingAgainWithinTheDelayKeepsTheFirstSnapshot) {
    Wired<FreezVerbPedal> w("FreezVerb");
    w.add();
    w.pedal->toggleFreeze();
    w.rig.step(3);
    ASSERT_TRUE(allFrozen(*w.pedal));
    w.pedal->toggleFreeze();
    w.rig.main().advance(200ms);
    w.pedal->toggleFreeze();
    EXPECT_TRUE(w.pedal->isFrozen());
    EXPECT_EQ(w.pedal->frozen.value(), 1.0);
    for (int i = 0; i < 10; ++i) {
        w.rig.main().advance(100ms);
        w.rig.step(1);
        ASSERT_TRUE(allFrozen(*w.pedal)) << "the void release let go at " << i;
    }
}

TEST(FreezVerbPedalTest, WithoutAGraphAPressOnlyFlipsTheStateAndTheNextBuildResetsIt) {
    Wired<FreezVerbPedal> w("FreezVerb");
    w.pedal->toggleFreeze();
    EXPECT_TRUE(w.pedal->isFrozen());
    EXPECT_EQ(w.pedal->frozen.value(), 1.0);
    EXPECT_TRUE(w.pedal->freezeProcessors().empty());
    w.pedal->toggleFreeze();
    EXPECT_FALSE(w.pedal->isFrozen());
    w.pedal->toggleFreeze();
    w.add();
    EXPECT_FALSE(w.pedal->isFrozen());
    EXPECT_EQ(w.pedal->frozen.value(), 0.0);
    ASSERT_EQ(w.pedal->freezeProcessors().size(), 1u);
    EXPECT_FALSE(w.pedal->freezeProcessors()[0]->isCapturePending());
    // The release posted before the build finds a newer generation and does nothing.
    w.rig.main().advance(5s);
}

TEST(TunedVerbPedalTest, TheWetIsSilentBeforeACaptureAfterACaptureOfSilenceAndOnTheFarSide) {
    auto pedal = make<TunedVerbPedal>("TunedVerb");
    GeneratorHarness h;
    // Silence for a second, then loud noise.
    auto input = std::make_shared<TestSource>(1, [](int, std::int64_t n) { return n < 48000 ? 0.0 : hashNoise(n); });
    input->running = true;
    const StereoSignal wet = pedal->wideEffect(input);
    settleControls(h, *pedal);
    ASSERT_NE(pedal->crossMap(), nullptr);
    // The graph's sides share one panner: pull both each block, left first.
    const auto render = [&](int blocks) {
        Channels out(2);
        for (int b = 0; b < blocks; ++b) {
            h.beginSegment({.length = 512});
            for (int side = 0; side < 2; ++side) {
                const auto pulled = h.pullAgain(side == 0 ? wet.left : wet.right);
                out[side].insert(out[side].end(), pulled.channel(0).begin(), pulled.channel(0).end());
            }
        }
        return out;
    };
    const auto allZero = [](const Channels& out) {
        for (const auto& side : out)
            for (const double v : side)
                if (v != 0.0) return false;
        return true;
    };
    // Silence, captured once the side chain has seen a whole frame of it.
    EXPECT_TRUE(allZero(render(40)));
    pedal->toggleCapture();
    EXPECT_TRUE(pedal->crossMap()->freeze());
    EXPECT_EQ(pedal->captured.value(), 1.0);
    // The noise pours through a template of zeros: nothing comes out.
    EXPECT_TRUE(allZero(render(200)));
    for (int bin = 0; bin <= 2048; ++bin) ASSERT_EQ(pedal->crossMap()->templateMagnitude(bin), 0.0f) << bin;
    // Live: the template follows the noise, and the room's input is closed.
    pedal->toggleCapture();
    EXPECT_FALSE(pedal->crossMap()->freeze());
    EXPECT_TRUE(allZero(render(20)));
    // A new capture of the noise opens the room; fully left, the right side
    // is exact zeros.
    setControl(*pedal, "Pan", -1.0);
    pedal->toggleCapture();
    const Channels heard = render(40);
    EXPECT_FALSE(allZero({heard[0]}));
    EXPECT_TRUE(allZero({std::vector<double>(heard[1].begin() + 512, heard[1].end())}));
}

TEST(TunedVerbPedalTest, ABoardThatIsStereoAlreadyRefusesItAsEveryWidener) {
    BoardRig rig;
    rig.board().add(std::make_shared<WidenerTestPedal>());
    EXPECT_THROW(rig.board().add(PedalRegistry::makePedal("TunedVerb")), FuzzmoorError);
    EXPECT_NO_THROW(rig.board().add(PedalRegistry::makePedal("FreezVerb")));
}

}  // namespace
}  // namespace fuzzmoor::test
