// The phase stages: the diffusers' draws, seeds and amounts, the stereo
// fan-out's two channels, and the fixed rotation.
#include "BrellinSynth/Generators/Spectral/SpectralDiffuse.h"
#include "BrellinSynth/Generators/Spectral/SpectralPhaseShift.h"
#include "BrellinSynth/Generators/Spectral/SpectralStereoDiffuse.h"
#include "BrellinSynth/Random/SeedTicks.h"

#include "tests/BrellinSynth/Generators/Spectral/SpectralStageHarness.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Feeds hand-made frames with known phases to the phase stages and compares the results with
// values worked out here. phaseBins() supplies phases from -3.0 to 2.92, so none needs wrapping,
// and draws() re-runs the generator from a stage's initial state to say which random phase a bin
// should receive. A stage carries its generator state from frame to frame, so the order of the
// apply() and process() calls decides which draws a check must look at.
FrameBins phaseBins(int fftSize) {
    FrameBins bins{.dc = -1.5f, .nyquist = 2.5f};
    for (int k = 0; k < fftSize / 2; ++k) {
        bins.magnitudes.push_back(1.0f + 0.5f * float(k % 5));
        bins.phases.push_back(-3.0f + 0.37f * float(k % 17));
    }
    return bins;
}

/// The draws of a generator starting at `state`, as phases.
std::vector<float> draws(std::uint64_t state, int count) {
    std::vector<float> out;
    for (int i = 0; i < count; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // Scales the 64-bit state by 2^-64 and stretches 0...1 to -π...π: a state of 2^63 gives
        // 0.5 and so phase 0.
        out.push_back(float((2.0 * (double(state) / 18446744073709551616.0) - 1.0) * 3.141592653589793));
    }
    return out;
}

TEST(SpectralDiffuseTest, AmountOneReplacesPhasesByTheDrawsAndAmountZeroDrawsNothing) {
    constexpr int n = 16;
    StageHarness s;
    const FrameBins bins = phaseBins(n);
    SpectralDiffuse diffuse(n, 0.0, 42);
    auto frame = frameOf(n, bins);
    s.apply(diffuse, *frame);
    EXPECT_EQ(phasesOf(*frame), phasesOf(*frameOf(n, bins))) << "amount 0: untouched";
    // The generator did not move: the next frame draws as a fresh stage's first.
    diffuse.setAmount(1.0);
    s.apply(diffuse, *frame);
    // Bins 1 to 7 take one draw each and DC takes none, so bin k gets draw k - 1.
    const std::vector<float> first = draws(SpectralDiffuse::initialState(42), 7);
    for (int k = 1; k < n / 2; ++k) EXPECT_NEAR(frame->phases()[k], first[std::size_t(k - 1)], 2e-6) << k;
    EXPECT_EQ(signedBins(*frame), signedBins(*frameOf(n, bins))) << "magnitudes, DC and Nyquist stay";
    // Half the amount moves each phase half its shortest arc to the next draws.
    diffuse.setAmount(0.5);
    auto half = frameOf(n, bins);
    s.apply(diffuse, *half);
    // The first frame took draws 0...6; this one takes 7...13.
    const std::vector<float> both = draws(SpectralDiffuse::initialState(42), 14);
    for (int k = 1; k < n / 2; ++k) {
        const float p = bins.phases[std::size_t(k)];
        float d = both[std::size_t(k + 6)] - p;
        // Both wraps can matter for one bin. Bin 1 starts at -2.63; with a draw of 2.0 the
        // difference 4.63 becomes -1.653, half of it leads to -3.457, and the second wrap brings
        // that to 2.827.
        d = d > 3.1415925f ? d - 6.283185f : (d < -3.1415925f ? d + 6.283185f : d);
        float expected = p + 0.5f * d;
        expected = expected > 3.1415925f ? expected - 6.283185f : (expected < -3.1415925f ? expected + 6.283185f : expected);
        EXPECT_NEAR(half->phases()[k], expected, 1e-6) << k;
    }
    EXPECT_EQ(diffuse.amount(), 0.5);
    diffuse.setAmount(3.0);
    EXPECT_EQ(diffuse.amount(), 1.0);
    // NaN has to land on a defined amount; 0 turns the diffusion off.
    diffuse.setAmount(std::nan(""));
    EXPECT_EQ(diffuse.amount(), 0.0);
}

TEST(SpectralDiffuseTest, SeedsRepeatTheirSequenceAndTheSpecialSeedsHaveFixedStates) {
    EXPECT_EQ(SpectralDiffuse::initialState(0), 0x409ac756b5b46f22ULL);
    // The usual state is the seed XOR this constant, which for this very seed would be 0, so the
    // constant itself is used. Seed 0 would then share that state, hence the separate one above.
    EXPECT_EQ(SpectralDiffuse::initialState(0x9e3779b97f4a7c15ULL), 0x9e3779b97f4a7c15ULL);
    EXPECT_EQ(SpectralDiffuse::initialState(5), 5 ^ 0x9e3779b97f4a7c15ULL);
    EXPECT_EQ(SpectralStereoDiffuse::initialState(0, 0), 0xfa92d4674f5d1be4ULL);
    EXPECT_EQ(SpectralStereoDiffuse::initialState(0, 1), 0xfa92d4674f5d1be4ULL ^ 0x5a82799abb55cd3fULL);
    EXPECT_EQ(SpectralStereoDiffuse::initialState(0x243f6a8885a308d3ULL, 0), 0x243f6a8885a308d3ULL);
    EXPECT_EQ(SpectralStereoDiffuse::initialState(9, 1), (9 ^ 0x243f6a8885a308d3ULL) ^ 0x5a82799abb55cd3fULL);
    // The one seed whose second state would be 0 (stuck for good) gets a state of its own.
    EXPECT_EQ(SpectralStereoDiffuse::initialState(0x7ebd13123ef6c5ecULL, 1), 0x2545f4914f6cdd1dULL);

    StageHarness s;
    const auto run = [&](SpectralDiffuse& d) {
        std::vector<float> out;
        for (int f = 0; f < 3; ++f) {
            auto frame = frameOf(64, phaseBins(64));
            s.apply(d, *frame);
            const std::vector<float> p = phasesOf(*frame);
            out.insert(out.end(), p.begin(), p.end());
        }
        return out;
    };
    SpectralDiffuse a(64, 1.0, 1234), b(64, 1.0, 1234), c(64, 1.0, 1235);
    EXPECT_EQ(run(a), run(b));
    EXPECT_NE(run(a), run(c));
    // Without a seed the tick source seeds it, once.
    const ScopedSeedTickSource ticks([]() noexcept -> std::uint64_t { return 1234; });
    SpectralDiffuse unseeded(64, 1.0), seeded(64, 1.0, 1234);
    EXPECT_EQ(run(unseeded), run(seeded));
}

TEST(SpectralStereoDiffuseTest, BothChannelsKeepTheMagnitudesAndDrawFromTheirOwnGenerators) {
    constexpr int n = 32;
    const FrameBins bins = phaseBins(n);
    auto input = frameOf(n, bins);
    SpectralStereoDiffuse fan(1.0, 7);
    EXPECT_EQ(fan.outputChannelCount(), 2);
    SpectralBuffer left(n), right(n), wrongSize(64);
    fan.process(*input, left, 0);
    fan.process(*input, right, 1);
    fan.process(*input, wrongSize, 0);
    EXPECT_EQ(signedBins(left), signedBins(*input));
    EXPECT_EQ(signedBins(right), signedBins(*input));
    EXPECT_EQ(signedBins(*input), signedBins(*frameOf(n, bins)));
    EXPECT_EQ(phasesOf(*input), phasesOf(*frameOf(n, bins))) << "the input frame is unchanged";
    EXPECT_EQ(signedBins(wrongSize), signedBins(SpectralBuffer(64)));
    const std::vector<float> l = draws(SpectralStereoDiffuse::initialState(7, 0), n / 2 - 1);
    // The right channel is filled after the left, yet must begin at draw 0 of its own state; one
    // shared generator would hand it the draws after the left's 15.
    const std::vector<float> r = draws(SpectralStereoDiffuse::initialState(7, 1), n / 2 - 1);
    for (int k = 1; k < n / 2; ++k) {
        EXPECT_NEAR(left.phases()[k], l[std::size_t(k - 1)], 2e-6) << k;
        EXPECT_NEAR(right.phases()[k], r[std::size_t(k - 1)], 2e-6) << k;
    }
    // At amount 0 both are copies and no generator moves.
    fan.setAmount(0.0);
    SpectralBuffer copy(n);
    fan.process(*input, copy, 1);
    EXPECT_EQ(phasesOf(copy), phasesOf(*input));
    fan.setAmount(1.0);
    fan.process(*input, copy, 1);
    const std::vector<float> next = draws(SpectralStereoDiffuse::initialState(7, 1), n - 2);
    // The first right frame took draws 0...14 and the copy at amount 0 took none, so bin 1 now
    // gets draw n / 2 - 1 = 15.
    EXPECT_NEAR(copy.phases()[1], next[std::size_t(n / 2 - 1)], 2e-6);
}

TEST(SpectralPhaseShiftTest, ARotationAddsItsAngleAndOnlyTheHalfTurnFlipsTheRealBins) {
    constexpr int n = 16;
    StageHarness s;
    const FrameBins bins = phaseBins(n);
    EXPECT_EQ(SpectralPhaseShift(n, PhaseShiftAmount::deg90()).radians(), 1.5707964f);
    EXPECT_EQ(SpectralPhaseShift(n, PhaseShiftAmount::deg270()).radians(), -1.5707964f);
    struct Case {
        PhaseShiftAmount amount;
        float added;
        bool flips;
    };
    // The first two rows turn the interior bins alike but differ in `flips`: the sign change
    // belongs to deg180(), not to an angle in radians, however close to π.
    const std::vector<Case> cases = {
        {PhaseShiftAmount::deg180(), 3.1415925f, true},
        {PhaseShiftAmount::radians(3.141592653589793), 3.1415925f, false},  // Float(π) lies past the wrap's π: the same turn from just below -π
        {PhaseShiftAmount::deg90(), 1.5707964f, false},
        {PhaseShiftAmount::radians(2.0 + 6.283185), 2.0f, false},  // a whole turn more: the same
        {PhaseShiftAmount::radians(0.0), 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.added);
        SpectralPhaseShift shift(n, c.amount);
        auto frame = frameOf(n, bins);
        s.apply(shift, *frame);
        // DC and Nyquist are real and can carry only a sign, so a turn other than the half turn
        // has no value to give them and they stay.
        EXPECT_EQ(frame->dcValue(), c.flips ? 1.5f : -1.5f);
        EXPECT_EQ(frame->nyquistValue(), c.flips ? -2.5f : 2.5f);
        for (int k = 1; k < n / 2; ++k) {
            // The same rotation, modulo a turn, and in range.
            const double turned = std::remainder(double(frame->phases()[k]) - bins.phases[std::size_t(k)] - c.added, 2.0 * 3.141592653589793);
            EXPECT_NEAR(turned, 0.0, 2e-6) << k;
            EXPECT_LE(std::fabs(frame->phases()[k]), 3.1415925f) << k;
        }
        for (int k = 1; k < n / 2; ++k) EXPECT_EQ(frame->magnitudes()[k], bins.magnitudes[std::size_t(k)]) << k;
    }
}

TEST(SpectralPhaseStageTest, OtherFramesPassAndNothingAllocates) {
    StageHarness s;
    SpectralDiffuse diffuse(16, 1.0, 3);
    SpectralPhaseShift shift(16, PhaseShiftAmount::deg180());
    SpectralStereoDiffuse fan(0.5, 3);
    auto other = frameOf(32, phaseBins(32));
    auto invalid = frameOf(16, phaseBins(16));
    invalid->invalidate();
    auto own = frameOf(16, phaseBins(16));
    SpectralBuffer destination(16);
    // The guard starts only once the stages, frames and destination exist, since building them
    // allocates.
    AllocationGuard guard;
    for (SpectralProcessor* stage : {static_cast<SpectralProcessor*>(&diffuse), static_cast<SpectralProcessor*>(&shift)}) {
        s.apply(*stage, *other);
        s.apply(*stage, *invalid);
        s.apply(*stage, *own);
    }
    fan.process(*own, destination, 0);
    fan.process(*own, destination, 1);
    fan.process(*invalid, destination, 1);
    // The comparisons below build vectors and frames, so counting is paused before them.
    AllocationGuard::Pause bookkeeping;
    EXPECT_EQ(phasesOf(*other), phasesOf(*frameOf(32, phaseBins(32))));
    EXPECT_EQ(phasesOf(*invalid), phasesOf(*frameOf(16, phaseBins(16))));
    EXPECT_EQ(signedBins(*invalid), signedBins(*frameOf(16, phaseBins(16))));
}

TEST(SpectralPhaseStageDeathTest, SizesOutsideTheLimitsMakeNoStage) {
    // 10 is large enough but no power of two; the 2 below is a power of two but under 4.
    EXPECT_DEATH(SpectralDiffuse(10, 1.0, 1), "power of two of at least 4");
    EXPECT_DEATH(SpectralPhaseShift(2, PhaseShiftAmount::deg90()), "power of two of at least 4");
}

}  // namespace
}  // namespace fuzzmoor::test
