// The chain an amplifier builds from the filter generators: the input bus
// through a high-pass, a 4x triode with a drive knob, a tone stack with three
// knobs, a stereo convolution and a 2x triode per side, onto two output
// buses. Rendered by the engine on the stepping driver, the render thread
// guarded.
#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Engine/Parameters/UIParam.h"
#include "BrellinSynth/Generators/Filters/ConvolutionReverb.h"
#include "BrellinSynth/Generators/Filters/RBJBiquads.h"
#include "BrellinSynth/Generators/Filters/ToneStack.h"
#include "BrellinSynth/Generators/Filters/TriodeStage.h"
#include "BrellinSynth/Generators/Routing/ChannelSelect.h"
#include "Platform/RealFft.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/DestructorProbe.h"
#include "tests/support/EngineTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Plays a decaying tone or silence through a `ToneChain` one block at a time and checks the
// samples on both output buses, and in the last test which thread destroys the chain. `pluckBlock`
// makes the input for a block, the rig's driver renders it, and `append` collects both sides into
// a `Rendered` that the tests compare bit by bit. The chain is mono up to the convolution, whose
// two-channel response makes the sides differ. Each render has its own `EngineRig`, so two renders
// share no engine and can be compared sample for sample.
constexpr int inputBus = 2;  // after the two outputs
// Turns block numbers into sample offsets, so it has to equal the number of frames the rig renders
// per step.
constexpr int blockSize = 512;
constexpr double sampleRate = 48000.0;

/// A synthetic stereo room: a direct tap, then decaying noise-like taps that
/// differ between the sides.
std::shared_ptr<BrellinBuffer> stereoResponse() {
    auto ir = std::make_shared<BrellinBuffer>(1024, 2);
    for (int c = 0; c < 2; ++c)
        for (std::int64_t f = 0; f < 1024; ++f) {
            // Frame 0 is 0.8 on both sides; the later taps change frequency and phase with the
            // channel. At frame 1 the left tap is 0.3 * sin(0.37) * exp(-1/200), about 0.108, and
            // the right is 0.3 * sin(1.74) * exp(-1/200), about 0.294.
            const double tap = f == 0 ? 0.8 : 0.3 * std::sin(0.37 * f * (c + 1) + c) * std::exp(-f / 200.0);
            ir->setValue(tap, f, c);
        }
    return ir;
}

// The probe base records the destruction in a `DeathRecord`; the default record is for tests that
// don't look at it. The response is made once in the constructor, so `build` only hands on a
// shared pointer.
class ToneChain final : public SynthesizerBase, public DestructorProbe {
public:
    /// Knobs read `UIParamNode`s; without them every parameter is a plain constant.
    ToneChain(bool knobs, std::shared_ptr<DeathRecord> deaths = std::make_shared<DeathRecord>())
        : DestructorProbe(std::move(deaths), 1), _knobs(knobs), _ir(stereoResponse()) {}

    // The starting values equal the constants `build` passes to `knob`, so the chain begins with
    // the same settings with or without knobs. Change both together.
    UIParam drive{this, "drive", 4.0};
    UIParam bass{this, "bass", 0.5};
    UIParam mid{this, "mid", 0.5};
    UIParam treble{this, "treble", 0.5};

    void build() override {
        // The return type is spelled out because the branches return different types, a parameter
        // node and a double. With knobs on, `value` is ignored.
        const auto knob = [&](UIParam& p, double value) -> ValidGeneratorInput {
            if (_knobs) return p.node();
            return value;
        };
        auto highPass = std::make_shared<RBJHighPass::Audio>(RBJHighPass::Parameters{
            .input = input(ValidBus(std::int64_t{inputBus})), .freq = 80.0, .q = 0.707});
        auto preamp = std::make_shared<TriodeStage>(
            TriodeStage::Parameters{.input = highPass, .drive = knob(drive, 4.0), .bias = 0.2, .oversample = 4});
        auto tone = std::make_shared<ToneStack>(ToneStack::Parameters{.input = preamp,
                                                                      .bass = knob(bass, 0.5),
                                                                      .mid = knob(mid, 0.5),
                                                                      .treble = knob(treble, 0.5),
                                                                      .model = allToneStackModels[1]});
        auto room = std::make_shared<ConvolutionReverb::Audio>(
            ConvolutionReverb::Parameters{.in = tone, .ir = _ir, .partitionSize = 256, .mix = 1.0});
        // Both output stages have the same settings, so a difference between the buses comes from
        // the room's two channels.
        auto left = std::make_shared<TriodeStage>(
            TriodeStage::Parameters{.input = room->left(), .drive = 2.0, .bias = 0.2, .oversample = 2});
        auto right = std::make_shared<TriodeStage>(
            TriodeStage::Parameters{.input = room->right(), .drive = 2.0, .bias = 0.2, .oversample = 2});
        output(ValidBus(std::int64_t{0}), left);
        output(ValidBus(std::int64_t{1}), right);
    }

private:
    bool _knobs;
    std::shared_ptr<BrellinBuffer> _ir;
};

/// Block `b` of a decaying 110 Hz tone.
std::vector<float> pluckBlock(int b) {
    std::vector<float> block(blockSize);
    for (int i = 0; i < blockSize; ++i) {
        // Counts samples from the start of the run, so phase and decay carry on across block
        // borders: block 1 starts at n = 512. The envelope falls to 0.5/e, about 0.18, at n =
        // 72000.
        const double n = static_cast<double>(b) * blockSize + i;
        block[static_cast<std::size_t>(i)] = static_cast<float>(
            0.5 * std::exp(-n / (1.5 * sampleRate)) * std::sin(2.0 * std::numbers::pi * 110.0 * n / sampleRate));
    }
    return block;
}

struct Rendered {
    std::vector<float> left;
    std::vector<float> right;
};

void append(Rendered& out, const EngineRig& rig) {
    const std::vector<float> l = rig.bus(0);
    const std::vector<float> r = rig.bus(1);
    out.left.insert(out.left.end(), l.begin(), l.end());
    out.right.insert(out.right.end(), r.begin(), r.end());
}

// Compares samples [from, to), which both vectors must hold. Comparing bytes is stricter than ==:
// 0.0 and -0.0 count as different.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b, std::size_t from, std::size_t to) {
    return std::memcmp(a.data() + from, b.data() + from, sizeof(float) * (to - from)) == 0;
}

/// Renders `blocks` blocks of the tone through a knob-driven chain with the
/// render thread guarded; `beforeBlock(b, chain)` runs on the main thread
/// before block b.
template <class BeforeBlock>
Rendered renderGuarded(int blocks, BeforeBlock beforeBlock) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    engine.start();
    auto chain = std::make_shared<ToneChain>(true);
    engine.add(chain);
    rig.driver->step(1);  // the add lands; the chain renders from the next block
    Rendered out;
    rig.driver->setGuardRenderThread(true);
    {
        AllocationGuard guard;
        // This thread allocates in the loop, for the input blocks and the collected output, so it
        // is exempted while the render thread stays guarded.
        AllocationGuard::Pause self;
        for (int b = 0; b < blocks; ++b) {
            beforeBlock(b, *chain);
            rig.driver->step(1, {pluckBlock(b)});
            append(out, rig);
        }
    }
    rig.driver->setGuardRenderThread(false);
    rig.drainFreesAndStop();
    return out;
}

TEST(ToneChainTest, ADecayingToneComesOutFiniteBoundedAndAudibleOnBothSides) {
    constexpr int blocks = 375;  // four seconds
    const Rendered out = renderGuarded(blocks, [](int, ToneChain&) {});
    for (const std::vector<float>* side : {&out.left, &out.right}) {
        // With a bias of 0.2 the bound is 1 + tanh(0.2), about 1.197, just under the limit of
        // 1.25. The summed squares give the RMS level over the whole side, quiet tail included.
        double peak = 0.0;
        double energy = 0.0;
        for (const float v : *side) {
            ASSERT_TRUE(std::isfinite(v));
            peak = std::max(peak, static_cast<double>(std::fabs(v)));
            energy += static_cast<double>(v) * v;
        }
        // The final triode bounds the output near 1 + tanh(bias).
        EXPECT_LT(peak, 1.25);
        EXPECT_GT(std::sqrt(energy / static_cast<double>(side->size())), 0.01) << "not silent";
    }
    EXPECT_FALSE(sameBits(out.left, out.right, 0, out.left.size())) << "the sides differ";
}

TEST(ToneChainTest, KnobMovesSoundFromTheNextBlockAndAllocateNothing) {
    constexpr int blocks = 40;
    constexpr int moveBefore = 24;
    const Rendered still = renderGuarded(blocks, [](int, ToneChain&) {});
    // Same render as `still` except for the knob moves before block 24, so the first difference
    // may appear at sample 24 * 512 = 12288. The allocation half of the test rests on the guard
    // inside `renderGuarded`.
    const Rendered moved = renderGuarded(blocks, [](int b, ToneChain& chain) {
        if (b == moveBefore) {
            chain.drive.set(12.0);
            chain.bass.set(0.9);
            chain.mid.set(0.1);
            chain.treble.set(1.0);
        }
    });
    const auto at = [](int block) { return static_cast<std::size_t>(block) * blockSize; };
    EXPECT_TRUE(sameBits(still.left, moved.left, 0, at(moveBefore))) << "nothing changes before the move";
    EXPECT_FALSE(sameBits(still.left, moved.left, at(moveBefore), at(moveBefore + 1)))
        << "the moved knobs sound in the next block";
    EXPECT_FALSE(sameBits(still.right, moved.right, at(moveBefore), at(moveBefore + 1)));
}

// The triodes are biased by 0.2, so a stage that let its resting offset, tanh(0.2) or about 0.197,
// through to the output would fail here.
TEST(ToneChainTest, AFreshChainFedSilenceGivesExactZeros) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    engine.start();
    engine.add(std::make_shared<ToneChain>(true));
    const std::vector<float> silence(blockSize, 0.0f);
    for (int b = 0; b < 20; ++b) {
        rig.driver->step(1, {silence});
        for (const int bus : {0, 1})
            for (const float v : rig.bus(bus)) ASSERT_EQ(v, 0.0f) << "block " << b << " bus " << bus;
    }
    rig.drainFreesAndStop();
}

// With plain constants, where the engine splits a block must not show in
// the output: other nodes added at samples 1 and 300 of every block split it.
TEST(ToneChainTest, TheOutputDoesNotDependOnHowBlocksAreSplit) {
    constexpr int blocks = 24;
    const auto render = [&](bool split) {
        EngineRig rig;
        SynthesisEngine& engine = *rig.engine;
        engine.start();
        engine.add(std::make_shared<ToneChain>(false));
        // Lets the add land before anything is collected, so both renders start from the same
        // point.
        rig.driver->step(1);
        Rendered out;
        for (int b = 0; b < blocks; ++b) {
            if (split) {
                // Read between steps, this is the first sample of the coming block. The writers
                // use bus 9, which the chain neither reads nor writes, so they split the block
                // without touching its sound.
                const std::int64_t start = engine.currentTime();
                engine.schedule(std::make_shared<ConstantWriter>(9, 1.0f), start + 1);
                engine.schedule(std::make_shared<ConstantWriter>(9, 1.0f), start + 300);
            }
            const std::uint64_t serial = engine.segmentSerial();
            rig.driver->step(1, {pluckBlock(b)});
            // Cuts at 1 and 300 leave segments of 1, 299 and 212 samples. Without this check, a
            // render that was never split would pass the comparison below.
            EXPECT_EQ(engine.segmentSerial() - serial, split ? 3u : 1u) << "block " << b;
            append(out, rig);
        }
        rig.drainFreesAndStop();
        return out;
    };
    const Rendered whole = render(false);
    const Rendered split = render(true);
    ASSERT_EQ(whole.left.size(), split.left.size());
    for (std::size_t n = 0; n < whole.left.size(); ++n) {
        ASSERT_EQ(std::memcmp(&whole.left[n], &split.left[n], sizeof(float)), 0) << "left sample " << n;
        ASSERT_EQ(std::memcmp(&whole.right[n], &split.right[n], sizeof(float)), 0) << "right sample " << n;
    }
}

TEST(ToneChainTest, RemovalReleasesTheChainAndItsTransformPlansOnTheFreeWorker) {
    using platform::RealFft;
    auto deaths = std::make_shared<DeathRecord>();
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    engine.start();
    // Taken as a baseline, so the test doesn't depend on there being no other live plans.
    const std::int64_t plansBefore = RealFft::livePlanCount();
    auto chain = std::make_shared<ToneChain>(true, deaths);
    engine.add(chain);
    // Read before any block is stepped: the plans already exist once the chain is added.
    const std::int64_t plansWhileLive = RealFft::livePlanCount();
    EXPECT_GT(plansWhileLive, plansBefore);
    for (int b = 0; b < 4; ++b) rig.driver->step(1, {pluckBlock(b)});

    engine.remove(chain);
    // Drops the test's own reference; while it was held, the drain below could not destroy the
    // chain.
    chain.reset();
    rig.driver->setGuardRenderThread(true);
    {
        AllocationGuard guard;
        AllocationGuard::Pause self;
        rig.driver->step(2);
    }
    rig.driver->setGuardRenderThread(false);
    EXPECT_EQ(deaths->count(), 0u) << "nothing dies on the render thread";
    EXPECT_EQ(RealFft::livePlanCount(), plansWhileLive);

    std::int64_t beforeDrain = 0;
    std::int64_t afterDrain = 0;
    // Runs the drain on the free worker and waits for it, so the two locals captured by reference
    // are filled in before they are read. Counting on both sides of the drain shows that the drain
    // itself released the plans.
    engine.freeWorker().sync([&] {
        beforeDrain = RealFft::livePlanCount();
        engine.drainReleaseQueues();
        afterDrain = RealFft::livePlanCount();
    });
    EXPECT_EQ(beforeDrain, plansWhileLive);
    EXPECT_EQ(afterDrain, plansBefore);
    expectDeathsOffTheRenderThread(*deaths, rig.driver->renderThreadId(), 1);
    rig.drainFreesAndStop();
}

}  // namespace
}  // namespace fuzzmoor::test
