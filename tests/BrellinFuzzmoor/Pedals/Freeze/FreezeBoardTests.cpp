// The spectral chain and the two freeze kinds played end to end: an identity
// chain gives the plucked string back one FFT size late; FreezVerb holds a
// note on a board, on one side and on two, and lets it go; TunedVerb pours
// noise through a captured shape; MIDI presses the footswitches; engine stops
// and rig changes bring both back to live; and the render never allocates
// while all of it moves.
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/Freeze/FreezVerbPedal.h"
#include "BrellinFuzzmoor/Pedals/Freeze/TunedVerbPedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinSynth/Binding/EngineAddError.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Generators/Spectral/SpectralChain.h"
#include "BrellinSynth/Generators/Spectral/SpectralCrossMap.h"
#include "BrellinSynth/Generators/Spectral/SpectralFreeze.h"
#include "Platform/RealFft.h"
#include "tests/BrellinFuzzmoor/Support/BoardFixtures.h"
#include "tests/BrellinFuzzmoor/Support/BoardRig.h"
#include "tests/BrellinFuzzmoor/Support/MIDIControllerRig.h"
#include "tests/BrellinFuzzmoor/Support/PedalGraphChecks.h"
#include "tests/BrellinFuzzmoor/Support/TestPedalKinds.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/SignalRender.h"
#include "tests/support/SpectrumPeaks.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace fuzzmoor::test {
namespace {

constexpr double sampleRate = 48000.0;
constexpr int block = 512;
/// -12 dBFS.
const double level = std::pow(10.0, -12.0 / 20.0);

template <class Kind>
std::shared_ptr<Kind> make(const char* type) {
    return std::dynamic_pointer_cast<Kind>(PedalRegistry::makePedal(type));
}

/// Moves the manual clock to the start of block `b` of the render, as the
/// device's time would stand then.
void clockToBlock(DrainedMainExecutor& main, std::int64_t b) {
    const platform::Nanoseconds target(std::llround(double(b) * block * 1e9 / sampleRate));
    if (target > main.clock().now()) main.advance(target - main.clock().now());
}

double sine440(std::int64_t n) { return level * std::sin(2.0 * std::numbers::pi * 440.0 * double(n) / sampleRate); }

double rms(const std::vector<float>& x, std::size_t from, std::size_t count) {
    double sum = 0.0;
    for (std::size_t n = from; n < from + count; ++n) sum += double(x[n]) * x[n];
    return std::sqrt(sum / double(count));
}

double peak(const std::vector<float>& x, std::size_t from, std::size_t count) {
    double most = 0.0;
    for (std::size_t n = from; n < from + count; ++n) most = std::max(most, std::fabs(double(x[n])));
    return most;
}

bool allFrozen(const FreezVerbPedal& pedal) {
    for (const auto& freeze : pedal.freezeProcessors())
        if (!freeze->isFrozen()) return false;
    return !pedal.freezeProcessors().empty();
}

bool noneFrozen(const FreezVerbPedal& pedal) {
    for (const auto& freeze : pedal.freezeProcessors())
        if (freeze->isFrozen() || freeze->isCapturePending()) return false;
    return true;
}

TEST(SpectralChainEndToEndTest, AnIdentityChainGivesThePluckedStringBackExactlyOneFftSizeLate) {
    TempFolder folder;
    constexpr int blocks = 48;
    const std::vector<float> plucks = loopedPluckedString(folder, blocks);
    double loudest = 0.0;
    for (const float v : plucks) loudest = std::max(loudest, std::fabs(double(v)));
    ASSERT_GT(loudest, 0.1);
    struct Size {
        int fft, hop;
    };
    for (const Size size : {Size{2048, 512}, Size{4096, 1024}}) {
        std::vector<double> whole;
        for (const bool varied : {false, true}) {
            SCOPED_TRACE(testing::Message() << size.fft << "/" << size.hop << (varied ? ", varied segments" : ""));
            GeneratorHarness h;
            auto input = std::make_shared<TestSource>(1, [&plucks](int, std::int64_t n) {
                return n < std::int64_t(plucks.size()) ? double(plucks[std::size_t(n)]) : 0.0;
            });
            input->running = true;
            auto chain = std::make_shared<brellin::SpectralChain::Audio>(
                brellin::SpectralChain::Parameters{.input = input, .fftSize = size.fft, .hopSize = size.hop});
            std::vector<double> out;
            while (out.size() < plucks.size()) {
                const auto segments = varied ? GeneratorHarness::variedSegments() : GeneratorHarness::splitBlock(block);
                for (const auto& pulled : h.pull(chain, segments))
                    out.insert(out.end(), pulled.channel(0).begin(), pulled.channel(0).end());
            }
            for (int n = 0; n < size.fft; ++n) ASSERT_EQ(out[std::size_t(n)], 0.0) << n;
            double worst = 0.0;
            for (std::size_t n = std::size_t(size.fft); n < plucks.size(); ++n)
                worst = std::max(worst, std::fabs(out[n] - double(plucks[n - std::size_t(size.fft)])));
            EXPECT_LE(worst, 1e-6 * loudest);
            // Pulled in pieces, the very same bits.
            out.resize(plucks.size());
            if (!varied)
                whole = out;
            else
                EXPECT_EQ(out, whole);
        }
    }
}

/// FreezVerb on a board fed a 440 Hz sine at -12 dBFS, with a widener that
/// makes the lane stereo (x and -x) ahead of it when asked. Freeze is pressed
/// after a second, the input falls silent half a second later, and the held
/// note is checked second by second on each output; then Release lets it go.
void expectANoteHeldAndLetGo(bool widened, int heldSeconds) {
    BoardRig rig;
    if (widened) rig.board().add(std::make_shared<WidenerTestPedal>());
    const auto pedal = make<FreezVerbPedal>("FreezVerb");
    rig.board().add(pedal);
    ASSERT_EQ(pedal->freezeProcessors().size(), widened ? 2u : 1u);
    constexpr std::int64_t silentFrom = 72000;
    rig.setInput([](std::int64_t n) { return n < silentFrom ? sine440(n) : 0.0; });
    constexpr int freezeBlock = 94;  // a second in
    const int heldBlocks = int(std::ceil((silentFrom + heldSeconds * sampleRate) / block));
    std::vector<std::vector<float>> heard = rig.render(heldBlocks, {0, 1}, [&](int b) {
        clockToBlock(rig.main(), b);
        if (b == freezeBlock) pedal->effectButtons()[0].press();
    });
    EXPECT_TRUE(allFrozen(*pedal));
    EXPECT_EQ(pedal->effectButtons()[0].dynamicLabel(), "Release");

    for (int bus = 0; bus < 2; ++bus) {
        SCOPED_TRACE(testing::Message() << "output " << bus);
        const double first = rms(heard[bus], silentFrom, 48000);
        ASSERT_GT(first, 0.01);
        for (int second = 0; second < heldSeconds; ++second) {
            const std::size_t start = std::size_t(silentFrom + second * 48000);
            EXPECT_NEAR(dominantFrequency(heard[bus], {.start = start, .points = 1 << 15}), 440.0, 1.0) << second;
            EXPECT_NEAR(20.0 * std::log10(rms(heard[bus], start, 48000) / first), 0.0, 1.0) << second;
        }
    }

    // Release: the wash is 60 dB down once the fade has taken Rise (it steps
    // once a block), and the freezes let go after Rise on the clock.
    const double before = peak(heard[0], heard[0].size() - block, block);
    platform::Nanoseconds pressed{};
    std::vector<bool> frozenAt;
    std::vector<platform::Nanoseconds> clockAt;
    const int releaseBlocks = 94 * 9;
    const auto after = rig.render(releaseBlocks, {0, 1}, [&](int b) {
        clockToBlock(rig.main(), heldBlocks + b);
        if (b == 0) {
            pressed = rig.main().clock().now();
            pedal->effectButtons()[0].press();
        }
        frozenAt.push_back(allFrozen(*pedal));
        clockAt.push_back(rig.main().clock().now());
    });
    EXPECT_EQ(pedal->effectButtons()[0].dynamicLabel(), "Freeze");
    const int fadeBlocks = int(std::ceil(0.4 * sampleRate / block));
    for (int bus = 0; bus < 2; ++bus)
        EXPECT_LE(peak(after[bus], std::size_t(fadeBlocks + 1) * block, block), 1e-3 * before) << "output " << bus;
    for (std::size_t b = 0; b < frozenAt.size(); ++b) {
        const bool due = clockAt[b] - pressed >= std::chrono::milliseconds(400);
        ASSERT_EQ(frozenAt[b], !due) << "block " << b << " after the release";
    }
    EXPECT_TRUE(noneFrozen(*pedal));
    // With the input silent the room empties to exact zeros.
    for (int bus = 0; bus < 2; ++bus)
        for (std::size_t n = after[bus].size() - 48000; n < after[bus].size(); ++n)
            ASSERT_EQ(after[bus][n], 0.0f) << "output " << bus << ", frame " << n;
}

TEST(FreezVerbBoardTest, AFrozenNoteHoldsAtItsPitchAndLevelAndReleaseLetsItGo) {
    expectANoteHeldAndLetGo(false, 10);
}

TEST(FreezVerbBoardTest, OnAStereoLaneBothSidesFreezeAndBothLetGo) {
    expectANoteHeldAndLetGo(true, 3);
}

/// Energy per hertz of `power` (bins at `binHz`) between two frequencies.
double energyPerHertz(const std::vector<double>& power, double binHz, double low, double high) {
    double sum = 0.0;
    for (std::size_t k = 0; k < power.size(); ++k)
        if (double(k) * binHz >= low && double(k) * binHz <= high) sum += power[k];
    return sum / (high - low);
}

TEST(TunedVerbBoardTest, NoisePoursThroughACapturedSineIntoTheRoom) {
    BoardRig rig;
    const auto pedal = make<TunedVerbPedal>("TunedVerb");
    pedal->setMix(1.0);
    setControl(*pedal, "Time", 1.0);
    rig.board().add(pedal);
    constexpr std::int64_t noiseFrom = 72000;
    rig.setInput([](std::int64_t n) { return n < noiseFrom ? sine440(n) : level * hashNoise(n); });
    constexpr int captureBlock = 117;
    const int noiseBlock = int(noiseFrom / block);
    const int loudBlocks = noiseBlock + int(4 * sampleRate / block);
    std::vector<std::vector<float>> heard = rig.render(loudBlocks, {0, 1}, [&](int b) {
        if (b == captureBlock) pedal->effectButtons()[0].press();
    });
    // Before the capture, whatever the input, only the mix's residue of the
    // dry signal (once the mix has glided to 1 over the first block).
    for (int bus = 0; bus < 2; ++bus)
        EXPECT_LE(peak(heard[bus], 2 * block, (captureBlock - 2) * block), 1e-15) << "output " << bus;
    EXPECT_EQ(pedal->effectButtons()[0].dynamicLabel(), "Live");

    const double binHz = sampleRate / (1 << 16);
    for (int bus = 0; bus < 2; ++bus) {
        std::vector<double> power((1 << 15) + 1, 0.0);
        for (int w = 0; w < 4; ++w) {
            const auto window = hannPowerSpectrum(heard[bus], std::size_t(noiseFrom + w * 32768), 1 << 16);
            for (std::size_t k = 0; k < power.size(); ++k) power[k] += window[k];
        }
        const double near = energyPerHertz(power, binHz, 400.0, 480.0);
        const double far = energyPerHertz(power, binHz, 2000.0, 4000.0);
        EXPECT_GE(10.0 * std::log10(near / far), 20.0) << "output " << bus;
    }

    // Live: the room's input closes at once, and the room empties.
    const auto after = rig.render(int(8 * sampleRate / block), {0, 1}, [&](int b) {
        if (b == 0) pedal->effectButtons()[0].press();
    });
    EXPECT_EQ(pedal->effectButtons()[0].dynamicLabel(), "Capture");
    for (int bus = 0; bus < 2; ++bus)
        EXPECT_LE(peak(after[bus], after[bus].size() - 48000, 48000), 1e-15) << "output " << bus;
}

TEST(TunedVerbBoardTest, PanFullyLeftLeavesTheRightSideOnlyTheMixResidue) {
    BoardRig rig;
    const auto pedal = make<TunedVerbPedal>("TunedVerb");
    pedal->setMix(1.0);
    setControl(*pedal, "Pan", -1.0);
    rig.board().add(pedal);
    rig.setInput([](std::int64_t n) { return n < 48000 ? sine440(n) : level * hashNoise(n); });
    const auto heard = rig.render(300, {0, 1}, [&](int b) {
        if (b == 80) pedal->effectButtons()[0].press();
    });
    EXPECT_GT(peak(heard[0], 150 * block, 150 * block), 0.01);
    EXPECT_LE(peak(heard[1], 2 * block, heard[1].size() - 2 * block), 1e-15);
}

TEST(FreezeMidiTest, AProgramChangeOnThePedalsTransportPressesItsFootswitch) {
    MIDIControllerRig rig;
    const auto freez = make<FreezVerbPedal>("FreezVerb");
    const auto tuned = make<TunedVerbPedal>("TunedVerb");
    rig.addBoard({tuned, freez});
    ASSERT_FALSE(freez->freezeProcessors().empty());
    ASSERT_NE(tuned->crossMap(), nullptr);
    rig.fuzzmoor().assignMidiMap(
        mapOf({programBinding(5, MIDIMap::PedalAction{freez->id(), MIDIMap::PedalPrimaryTransport{}}),
               programBinding(6, MIDIMap::PedalAction{tuned->id(), MIDIMap::PedalPrimaryTransport{}})}));

    rig.controller->dispatchProgramChange(5, 0);
    EXPECT_TRUE(freez->isFrozen());
    EXPECT_EQ(freez->frozen.value(), 1.0);
    for (const auto& freeze : freez->freezeProcessors()) EXPECT_TRUE(freeze->isCapturePending());
    EXPECT_EQ(freez->effectButtons()[0].dynamicLabel(), "Release");
    EXPECT_EQ(freez->midiTransportName(), "Freeze");

    rig.controller->dispatchProgramChange(6, 0);
    EXPECT_TRUE(tuned->isCaptured());
    EXPECT_TRUE(tuned->crossMap()->freeze());
    EXPECT_EQ(tuned->effectButtons()[0].dynamicLabel(), "Live");
    EXPECT_EQ(tuned->midiTransportName(), "Capture");

    rig.controller->dispatchProgramChange(6, 0);
    EXPECT_FALSE(tuned->isCaptured());
    EXPECT_EQ(tuned->effectButtons()[0].dynamicLabel(), "Capture");
}

/// Both pedals on a started session, frozen and captured, FreezVerb's
/// release pending; `change` stops the engine or loads another rig.
void expectBothLiveAfter(const std::function<void(MIDIControllerRig&)>& change) {
    MIDIControllerRig rig;
    const auto freez = make<FreezVerbPedal>("FreezVerb");
    const auto tuned = make<TunedVerbPedal>("TunedVerb");
    rig.addBoard({tuned, freez});
    rig.session.start();
    rig.session.setInput(sine440);
    rig.session.render(4);
    freez->toggleFreeze();
    tuned->toggleCapture();
    rig.session.render(8);
    ASSERT_TRUE(allFrozen(*freez));
    freez->toggleFreeze();  // the release waits for Rise
    freez->toggleFreeze();
    ASSERT_TRUE(freez->isFrozen());

    change(rig);
    EXPECT_FALSE(freez->isFrozen());
    EXPECT_EQ(freez->frozen.value(), 0.0);
    EXPECT_TRUE(noneFrozen(*freez));
    EXPECT_FALSE(tuned->isCaptured());
    EXPECT_EQ(tuned->captured.value(), 0.0);
    EXPECT_FALSE(tuned->crossMap()->freeze());

    // Frozen again: the release pending from before must not let it go.
    freez->toggleFreeze();
    rig.main().advance(std::chrono::seconds(5));
    EXPECT_TRUE(freez->isFrozen());
    for (const auto& freeze : freez->freezeProcessors()) EXPECT_TRUE(freeze->isCapturePending());
}

TEST(FreezeSessionTest, StoppingTheEngineBringsBothPedalsBackToLive) {
    expectBothLiveAfter([](MIDIControllerRig& rig) { rig.fuzzmoor().stopEngine(); });
}

TEST(FreezeSessionTest, LoadingAnotherRigBringsBothPedalsBackToLive) {
    expectBothLiveAfter([](MIDIControllerRig& rig) { rig.fuzzmoor().loadRig(rigRecord(), false); });
}

// Neither snapshot is saved state: a rig captured while both are held records
// exactly what it records live, and loads live.
TEST(FreezeSessionTest, ARigSavedWhileHeldIsTheLiveRigAndLoadsLive) {
    MIDIControllerRig rig;
    const auto heldTuned = make<TunedVerbPedal>("TunedVerb");
    const auto heldFreez = make<FreezVerbPedal>("FreezVerb");
    rig.addBoard({heldTuned, heldFreez});
    rig.session.start();
    const FuzzmoorState live = rig.fuzzmoor().captureState();
    heldTuned->toggleCapture();
    heldFreez->toggleFreeze();
    ASSERT_TRUE(heldTuned->isCaptured() && heldFreez->isFrozen());
    const FuzzmoorState held = rig.fuzzmoor().captureState();
    EXPECT_EQ(held, live);

    rig.fuzzmoor().loadRig(held, false);
    const auto loaded = pedalsBySegment(*rig.fuzzmoor().boards.get().front());
    ASSERT_EQ(loaded.size(), 2u);
    const auto tuned = std::dynamic_pointer_cast<TunedVerbPedal>(loaded[0]);
    const auto freez = std::dynamic_pointer_cast<FreezVerbPedal>(loaded[1]);
    ASSERT_TRUE(tuned && freez);
    EXPECT_FALSE(tuned->isCaptured());
    EXPECT_EQ(tuned->captured.value(), 0.0);
    EXPECT_FALSE(tuned->crossMap()->freeze());
    EXPECT_FALSE(freez->isFrozen());
    EXPECT_EQ(freez->frozen.value(), 0.0);
    EXPECT_TRUE(noneFrozen(*freez));
}

/// A board pedal whose wet signal is an identity spectral chain.
class IdentityChainTestPedal final : public Pedal {
public:
    IdentityChainTestPedal() : Pedal({.name = "Test Identity Chain"}) {}
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override {
        return std::make_shared<brellin::SpectralChain::Audio>(
            brellin::SpectralChain::Parameters{.input = input, .fftSize = 2048, .hopSize = 512});
    }
};

// The main thread may allocate between blocks; the render may not. Every knob
// runs between its ends every 200 blocks, the footswitches are pressed in
// turn, and the clock moves with the blocks, so releases fall due mid-run.
TEST(FreezeBoardTest, TheRenderNeitherAllocatesNorWaitsWhileTheFootswitchesAndKnobsMove) {
    constexpr int blocks = 1000;
    TempFolder folder;
    BoardRig rig;
    const auto freez = make<FreezVerbPedal>("FreezVerb");
    const auto tuned = make<TunedVerbPedal>("TunedVerb");
    rig.board().add(std::make_shared<IdentityChainTestPedal>());
    rig.board().add(tuned);
    rig.board().add(freez);
    std::vector<PedalKnob> knobs;
    for (const std::shared_ptr<Pedal>& pedal : {std::shared_ptr<Pedal>(freez), std::shared_ptr<Pedal>(tuned)})
        for (const PedalKnob& knob : pedal->knobs()) knobs.push_back(knob);
    rig.setInput(loopedPluckedString(folder, blocks));
    const auto heard = rig.renderGuarded(blocks, {0, 1}, [&](int b) {
        clockToBlock(rig.main(), b);
        const double position = std::abs(b % 200 - 100) / 100.0;
        for (const PedalKnob& knob : knobs)
            knob.node->update(knob.range.lower + position * (knob.range.upper - knob.range.lower));
        if (b % 90 == 10) freez->effectButtons()[0].press();
        if (b % 130 == 20) tuned->effectButtons()[0].press();
    });
    expectWholeBlocksAllFinite(heard, blocks);
}

TEST(FreezeBoardTest, AnUnplannableTransformFailsTheAddAndTheBoardKeepsItsPedals) {
    BoardRig rig;
    rig.board().add(PedalRegistry::makePedal("Reverb"));
    const std::vector<std::shared_ptr<Pedal>> before = rig.board().pedals();
    for (const char* type : {"FreezVerb", "TunedVerb"}) {
        SCOPED_TRACE(type);
        const platform::RealFft::PlanningFailureForTesting failing;
        try {
            rig.board().add(PedalRegistry::makePedal(type));
            FAIL() << "the add went through";
        } catch (const brellin::EngineAddError& error) {
            EXPECT_EQ(error.underlyingDescription(), "SpectralChain.Audio: failed to create FFT setup");
            EXPECT_THROW(std::rethrow_exception(error.underlying()), brellin::SpectralChain::Error);
        }
        EXPECT_EQ(rig.board().pedals(), before);
    }
    rig.setInput(sine440);
    const auto heard = rig.render(40);
    EXPECT_GT(peak(heard[0], 20 * block, 20 * block), 0.01);
}

}  // namespace
}  // namespace fuzzmoor::test
