// The freeze stage: a held sine goes on at its pitch and level, the states
// follow requests and withdrawals as they should, a capture waits for two
// measured frames, and a withdrawal racing a capture is never lost.
#include "BrellinSynth/Generators/Spectral/SpectralFreeze.h"

#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralChain.h"
#include "tests/BrellinSynth/Generators/Spectral/SpectralTestKit.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/SignalRender.h"
#include "tests/support/SpectrumPeaks.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

/// Notes each frame's phases and whether the freeze before it held them.
class PhaseRecorder final : public SpectralProcessor {
public:
    explicit PhaseRecorder(std::shared_ptr<SpectralFreeze> freeze) : _freeze(std::move(freeze)) {}
    void process(SpectralBuffer& frame, const SynthGraph&) override {
        phases.emplace_back(frame.phases(), frame.phases() + frame.halfSize());
        frozen.push_back(_freeze->isFrozen());
    }
    std::vector<std::vector<float>> phases;
    std::vector<bool> frozen;

private:
    std::shared_ptr<SpectralFreeze> _freeze;
};

float wrapped(float d) {
    float v[] = {d};
    wrapPhasesOnce(v, 1);
    return v[0];
}

double rms(const std::vector<double>& x, std::size_t from, std::size_t count) {
    double sum = 0.0;
    for (std::size_t n = from; n < from + count; ++n) sum += x[n] * x[n];
    return std::sqrt(sum / double(count));
}

TEST(SpectralFreezeTest, AHeldSineGoesOnAtItsPitchAndLevelWithEachBinAdvancingAsMeasured) {
    constexpr std::int64_t silentFrom = 48000;
    auto input = std::make_shared<TestSource>(1, [](int, std::int64_t n) {
        return n < silentFrom ? 0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * double(n) / 48000.0) : 0.0;
    });
    input->running = true;
    auto freeze = std::make_shared<SpectralFreeze>(2048);
    auto recorder = std::make_shared<PhaseRecorder>(freeze);
    auto chain = std::make_shared<SpectralChain::Audio>(SpectralChain::Parameters{
        .input = input, .fftSize = 2048, .hopSize = 512,
        .stages = {SpectralStage::mono(freeze), SpectralStage::mono(recorder)}});
    GeneratorHarness h;
    std::vector<double> out = renderBlocks(h, chain, 60)[0];
    freeze->requestFreeze();
    const std::vector<double> held = renderBlocks(h, chain, 400)[0];
    out.insert(out.end(), held.begin(), held.end());

    // Captured at the first frame after the request; the frames after it
    // advance by what the two frames before it measured, bin by bin.
    std::size_t capture = 0;
    while (capture < recorder->frozen.size() && !recorder->frozen[capture]) ++capture;
    ASSERT_EQ(capture, 60u);
    for (std::size_t f = capture + 1; f < capture + 20; ++f) {
        ASSERT_TRUE(recorder->frozen[f]);
        for (int k = 1; k < 1024; ++k) {
            const float measured = wrapped(recorder->phases[capture - 1][k] - recorder->phases[capture - 2][k]);
            ASSERT_NEAR(wrapped(recorder->phases[f][k] - recorder->phases[f - 1][k]), measured, 2e-6)
                << "frame " << f << ", bin " << k;
        }
    }

    // Long after the input fell silent, the sine sounds on.
    const std::size_t late = 48000 * 3;
    ASSERT_GE(out.size(), late + 48000);
    EXPECT_NEAR(dominantFrequency(out, {.start = late, .points = 1 << 15}), 440.0, 0.5);
    EXPECT_NEAR(20.0 * std::log10(rms(out, late, 48000) / (0.5 / std::sqrt(2.0))), 0.0, 0.2);
}

/// N = 8 frames with magnitudes base + k and phases base * k, wrapped.
void fillFrame(SpectralBuffer& frame, float base) {
    frame.setDcValue(base);
    frame.setNyquistValue(-base);
    for (int k = 1; k < 4; ++k) {
        frame.setInteriorMagnitude(k, base + float(k));
        frame.setInteriorPhase(k, wrapped(std::fmod(base * float(k), 6.283185f)));
    }
}

struct FrameSeen {
    float magnitude;  ///< of bin 2
    float dc;
};

/// Frame after frame of N = 8 through the stage, frame i filled from base i.
class FreezeSequence {
public:
    SpectralFreeze freeze{8};

    /// Runs frame `base` through the stage and tells what came out.
    FrameSeen next() {
        SpectralBuffer frame(8);
        fillFrame(frame, float(++_base));
        freeze.process(frame, _graph);
        return {frame.magnitude(2), frame.dcValue()};
    }
    /// The frame `base` would be live.
    static FrameSeen live(int base) { return {float(base) + 2.0f, float(base)}; }
    int base() const { return _base; }

private:
    int _base = 0;
    SynthGraph _graph;
};

void expectSeen(const FrameSeen& seen, const FrameSeen& want) {
    EXPECT_EQ(seen.magnitude, want.magnitude);
    EXPECT_EQ(seen.dc, want.dc);
}

TEST(SpectralFreezeTest, RequestsWithdrawalsAndTheTwoMeasuredFramesDecideWhatIsHeld) {
    FreezeSequence s;
    // Withdrawing while tracking changes nothing; a request withdrawn before
    // the next frame has no effect.
    s.freeze.unfreeze();
    expectSeen(s.next(), FreezeSequence::live(1));
    s.freeze.requestFreeze();
    s.freeze.unfreeze();
    expectSeen(s.next(), FreezeSequence::live(2));
    EXPECT_FALSE(s.freeze.isFrozen());

    // Two frames are tracked now: the next frame is captured and passes as it is.
    s.freeze.requestFreeze();
    EXPECT_TRUE(s.freeze.isCapturePending());
    expectSeen(s.next(), FreezeSequence::live(3));
    EXPECT_TRUE(s.freeze.isFrozen());
    expectSeen(s.next(), FreezeSequence::live(3));
    // A request while frozen is ignored: the first snapshot stays.
    s.freeze.requestFreeze();
    expectSeen(s.next(), FreezeSequence::live(3));
    EXPECT_TRUE(s.freeze.isFrozen());

    // Unfrozen: the live spectrum at the next frame. A request at once waits
    // for two measured frames before it captures.
    s.freeze.unfreeze();
    s.freeze.requestFreeze();
    expectSeen(s.next(), FreezeSequence::live(6));
    expectSeen(s.next(), FreezeSequence::live(7));
    EXPECT_TRUE(s.freeze.isCapturePending());
    expectSeen(s.next(), FreezeSequence::live(8));
    expectSeen(s.next(), FreezeSequence::live(8));

    // A request right after construction waits as long.
    FreezeSequence fresh;
    fresh.freeze.requestFreeze();
    expectSeen(fresh.next(), FreezeSequence::live(1));
    expectSeen(fresh.next(), FreezeSequence::live(2));
    expectSeen(fresh.next(), FreezeSequence::live(3));
    expectSeen(fresh.next(), FreezeSequence::live(3));
}

TEST(SpectralFreezeTest, FramesOfAnotherSizeAndInvalidFramesPassAHeldStageUntouched) {
    FreezeSequence s;
    s.next();
    s.next();
    s.freeze.requestFreeze();
    s.next();
    ASSERT_TRUE(s.freeze.isFrozen());
    SynthGraph graph;
    SpectralBuffer larger(16), invalid(8);
    fillFrame(larger, 9.0f);
    fillFrame(invalid, 9.0f);
    invalid.invalidate();
    s.freeze.process(larger, graph);
    s.freeze.process(invalid, graph);
    EXPECT_EQ(larger.magnitude(2), 11.0f);
    EXPECT_EQ(invalid.magnitude(2), 11.0f);
    EXPECT_EQ(invalid.dcValue(), 9.0f);
}

// The control thread flips the stage at random while the render processes
// frames; the two meet after every frame. Whenever the last word before a
// meeting was a withdrawal, the frame after it must be live.
TEST(SpectralFreezeTest, AWithdrawalRacingACaptureIsNeverLost) {
    constexpr int rounds = 10000;
    SpectralFreeze freeze(8);
    SynthGraph graph;
    std::barrier meet(2);
    std::atomic<bool> lastWasUnfreeze{false};
    std::thread control([&] {
        std::mt19937 rng(7);
        for (int round = 0; round < rounds; ++round) {
            bool unfroze = false;
            for (int op = 0, ops = 1 + int(rng() % 3); op < ops; ++op) {
                unfroze = rng() % 2 == 0;
                if (unfroze)
                    freeze.unfreeze();
                else
                    freeze.requestFreeze();
            }
            lastWasUnfreeze.store(unfroze);
            meet.arrive_and_wait();
            meet.arrive_and_wait();
        }
    });
    int failures = 0;
    float base = 0.0f;
    for (int round = 0; round < rounds; ++round) {
        // Racing the control thread.
        SpectralBuffer racing(8);
        fillFrame(racing, base += 1.0f);
        freeze.process(racing, graph);
        meet.arrive_and_wait();
        if (lastWasUnfreeze.load()) {
            SpectralBuffer after(8);
            fillFrame(after, base += 1.0f);
            freeze.process(after, graph);
            if (after.magnitude(2) != base + 2.0f || freeze.isFrozen()) ++failures;
        }
        meet.arrive_and_wait();
    }
    control.join();
    EXPECT_EQ(failures, 0);
}

TEST(SpectralFreezeTest, HoldingAndTrackingAllocateNothing) {
    FreezeSequence s;
    SpectralBuffer frame(8);
    fillFrame(frame, 1.0f);
    SynthGraph graph;
    AllocationGuard guard;
    for (int i = 0; i < 6; ++i) {
        if (i == 2) s.freeze.requestFreeze();
        s.freeze.process(frame, graph);
    }
    s.freeze.unfreeze();
    s.freeze.process(frame, graph);
}

TEST(SpectralFreezeDeathTest, AnFftSizeOutsideTheLimitsMakesNoStage) {
    EXPECT_DEATH(SpectralFreeze(2), "power of two of at least 4");
    EXPECT_DEATH(SpectralFreeze(100), "power of two of at least 4");
}

}  // namespace
}  // namespace fuzzmoor::test
