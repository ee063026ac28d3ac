// The noise and partial filters on hand-made phase sequences: which bins
// each silences in both modes, the warm-up, and a deviation exactly at the
// threshold.
#include "BrellinSynth/Generators/Spectral/SpectralNoiseFilter.h"
#include "BrellinSynth/Generators/Spectral/SpectralPartialFilter.h"

#include "tests/BrellinSynth/Generators/Spectral/SpectralStageHarness.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// With N = 16 and a hop of 4, a tone centred on bin k turns by k · 2π · 4/16 = k · π/2 between
// frames. The history of 4 is both the classifiers' numFrames and the length of the warm-up the
// first test expects.
constexpr int n = 16, hop = 4, history = 4;
// These indices must agree with the literal 2 and 3 that streamFrame writes its phases to.
constexpr float steadyBin = 2, wanderingBin = 3;

/// Frame f of a stream (N = 16, hop 4) whose bin 2 advances a steady 0.1
/// beyond its bin's own advance each hop and whose bin 3 advances 0.6 and
/// -0.4 beyond it in turn; every other bin stands still. Magnitudes all 1.
std::shared_ptr<SpectralBuffer> streamFrame(int f) {
    FrameBins bins{.magnitudes = std::vector<float>(8, 1.0f), .phases = std::vector<float>(8, 0.0f)};
    // This comes to π/2 for each bin number, so bin 2 moves π + 0.1 per hop and bin 3 moves 3π/2
    // plus 0.6 or -0.4.
    const double perBin = 2.0 * 3.141592653589793 * hop / n;
    // Folding into -π to π gives the phases the range of a measured spectrum. Bin 2 at f = 1 is
    // 3.2416 before folding and -3.0416 after, so a classifier has to cope with the jump.
    const auto wrapped = [](double p) { return float(std::remainder(p, 2.0 * 3.141592653589793)); };
    bins.phases[2] = wrapped(f * (2 * perBin + 0.1));
    double wandering = 0.0;
    // The sum restarts from frame 0 on each call, so a frame depends on f alone and can be rebuilt
    // for comparison. The extra advance averages 0.1, like bin 2's, and strays 0.5 to either side;
    // the bins differ in spread, not in mean drift.
    for (int i = 1; i <= f; ++i) wandering += 3 * perBin + (i % 2 == 1 ? 0.6 : -0.4);
    bins.phases[3] = wrapped(wandering);
    return frameOf(n, bins);
}

TEST(SpectralClassifierTest, TheNoiseFilterSilencesSteadyBinsAndThePartialFilterWanderingOnes) {
    struct Case {
        ClassifierMode mode;
        double threshold;
    };
    // Each mode has its own threshold, which must lie above the steady bin's rounding error and
    // below the wandering bin's spread.
    for (const Case& c : {Case{ClassifierMode::phase, 0.1}, Case{ClassifierMode::frequency, 5.0}}) {
        SCOPED_TRACE(int(c.mode));
        const SpectralBinClassifier::Parameters p{
            .fftSize = n, .numFrames = history, .mode = c.mode, .hopSize = hop, .sampleRate = 16000.0, .threshold = c.threshold};
        SpectralNoiseFilter noise(p);
        SpectralPartialFilter partials(p);
        StageHarness s;
        for (int f = 0; f < 12; ++f) {
            SCOPED_TRACE(f);
            // The stages write into the frame they are given, so each gets its own copy; sharing
            // one would show the second stage bins the first had already silenced.
            auto forNoise = streamFrame(f), forPartials = streamFrame(f);
            s.apply(noise, *forNoise);
            s.apply(partials, *forPartials);
            EXPECT_EQ(phasesOf(*forNoise), phasesOf(*streamFrame(f))) << "phases never change";
            // Four advances need five phases, so frames 0 to 3 pass unchanged and frame 4 is the
            // first to be judged.
            if (f < history) {
                EXPECT_EQ(signedBins(*forNoise), signedBins(*streamFrame(f))) << "warming up";
                EXPECT_EQ(signedBins(*forPartials), signedBins(*streamFrame(f))) << "warming up";
                continue;
            }
            // From frame 4 on, four successive advances of bin 3 hold two of 0.6 and two of -0.4
            // wherever the window starts, so the verdicts stay the same up to frame 11.
            EXPECT_EQ(forNoise->magnitudes()[int(steadyBin)], 0.0f);
            EXPECT_EQ(forNoise->magnitudes()[int(wanderingBin)], 1.0f);
            EXPECT_EQ(forPartials->magnitudes()[int(steadyBin)], 1.0f);
            EXPECT_EQ(forPartials->magnitudes()[int(wanderingBin)], 0.0f);
            EXPECT_EQ(forNoise->magnitudes()[5], 0.0f) << "a bin standing still is steady too";
            EXPECT_EQ(forPartials->dcValue(), 0.0f);
        }
    }
}

// Phases 0, 0.25 and 1.0 are exact in binary, as is the threshold, so the deviation meets it
// without rounding error.
TEST(SpectralClassifierTest, ADeviationAtTheThresholdPassesBothAndSkippedFramesLeaveTheHistory) {
    // Phase mode, n = 2: advances 0.25 then 0.75, mean 0.5, deviation 0.25.
    const SpectralBinClassifier::Parameters p{
        .fftSize = 8, .numFrames = 2, .mode = ClassifierMode::phase, .hopSize = 2, .sampleRate = 8000.0, .threshold = 0.25};
    SpectralNoiseFilter noise(p);
    SpectralPartialFilter partials(p);
    StageHarness s;
    const auto frame = [](float phase) { return frameOf(8, {.magnitudes = {0, 1, 1, 1}, .phases = {0, phase, 0, 0}}); };
    // Had this phase of 3.0 entered the history, the next advance would be measured from it and
    // the deviation would no longer be 0.25.
    auto invalid = frame(3.0f);
    invalid->invalidate();
    auto other = frameOf(16, {.magnitudes = std::vector<float>(8, 1.0f), .phases = std::vector<float>(8, 2.0f)});
    // Each stage runs the whole sequence with its own history. The invalid and the oversized frame
    // are shared between them, which works because both stages leave them alone.
    for (SpectralBinClassifier* stage : {static_cast<SpectralBinClassifier*>(&noise), static_cast<SpectralBinClassifier*>(&partials)}) {
        for (const float phase : {0.0f, 0.25f}) {
            auto f = frame(phase);
            s.apply(*stage, *f);
            s.apply(*stage, *invalid);
            s.apply(*stage, *other);
        }
        auto last = frame(1.0f);
        s.apply(*stage, *last);
        // Surviving both filters shows that both comparisons are strict: noise silences below the
        // threshold and partials above it, so equality passes.
        EXPECT_EQ(last->magnitudes()[1], 1.0f);
    }
    EXPECT_EQ(signedBins(*other), signedBins(*frameOf(16, {.magnitudes = std::vector<float>(8, 1.0f)})));
    // Just below the threshold the noise filter silences it, just above the partial filter does.
    noise.setThreshold(0.2500001);
    // A step of 1e-7 is still several float steps at 0.25, so the new threshold really differs.
    // Changing it keeps the history: the very next frame is judged without another warm-up.
    partials.setThreshold(0.2499999);
    EXPECT_EQ(noise.threshold(), 0.2500001f);
    for (SpectralBinClassifier* stage : {static_cast<SpectralBinClassifier*>(&noise), static_cast<SpectralBinClassifier*>(&partials)}) {
        auto next = frame(1.25f);  // advance 0.25 after 0.75: deviation 0.25 again
        s.apply(*stage, *next);
        EXPECT_EQ(next->magnitudes()[1], 0.0f);
    }
}

TEST(SpectralClassifierTest, ItsFramesAllocateNothing) {
    SpectralPartialFilter partials({.fftSize = 2048, .numFrames = 8, .hopSize = 512, .sampleRate = 48000.0, .threshold = 5.0});
    StageHarness s;
    std::vector<std::shared_ptr<SpectralBuffer>> frames;
    // The frames are built ahead of the guard because building them allocates. Twelve frames
    // against a history of 8 run the warm-up and then four judged frames.
    for (int f = 0; f < 12; ++f) frames.push_back(frameOf(2048, {.magnitudes = std::vector<float>(1024, 1.0f), .phases = std::vector<float>(1024, 0.1f * f)}));
    AllocationGuard guard;
    for (const auto& frame : frames) s.apply(partials, *frame);
}

// Each constructor call breaks one limit and keeps the others: 12 is large enough but no power of
// two, one frame gives no spread to measure, and a hop of 16 equals the frame size, which is
// already too long.
TEST(SpectralClassifierDeathTest, ValuesOutsideTheLimitsMakeNoStage) {
    EXPECT_DEATH(SpectralNoiseFilter({.fftSize = 12, .numFrames = 4, .hopSize = 4, .sampleRate = 48000.0}), "power of two of at least 4");
    EXPECT_DEATH(SpectralPartialFilter({.fftSize = 16, .numFrames = 1, .hopSize = 4, .sampleRate = 48000.0}), "2 frames or more");
    EXPECT_DEATH(SpectralPartialFilter({.fftSize = 16, .numFrames = 4, .hopSize = 16, .sampleRate = 48000.0}), "hop inside the frame");
}

}  // namespace
}  // namespace fuzzmoor::test
