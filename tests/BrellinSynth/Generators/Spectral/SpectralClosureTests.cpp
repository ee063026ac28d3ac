// The two closure stages: what their bodies are handed, which frames they
// skip, and what a body does to a chain's output.
#include "BrellinSynth/Generators/Spectral/SpectralComplexClosure.h"
#include "BrellinSynth/Generators/Spectral/SpectralPolarClosure.h"

#include "tests/BrellinSynth/Generators/Spectral/SpectralStageHarness.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Holds plain values and the lengths of the two views, not the views themselves, so it can be
// compared after the body has returned. The first length is that of real or magnitudes, the second
// that of imag or phases.
struct Seen {
    int binCount, fftSize, hopSize;
    double sampleRate;
    std::size_t first, second;
    std::int64_t frameIndex;
    friend bool operator==(const Seen&, const Seen&) = default;
};

// Each stage gets a usable frame, one of the wrong size, an invalid one and the usable one again.
// Two records with indices 0 and 1 show that skipped frames neither reach the body nor advance the
// counter.
TEST(SpectralClosureTest, BodiesSeeTheFrameDescribedAndCountOnlyTheFramesTheyProcess) {
    std::vector<Seen> complexSeen, polarSeen;
    SpectralComplexClosure complexStage(16, 4, 44100.0, [&](const SpectralComplexContext& c) {
        complexSeen.push_back({c.binCount, c.fftSize, c.hopSize, c.sampleRate, c.real.size(), c.imag.size(), c.frameIndex});
    });
    SpectralPolarClosure polarStage(16, 4, 44100.0, [&](const SpectralPolarContext& c) {
        polarSeen.push_back(
            {c.binCount, c.fftSize, c.hopSize, c.sampleRate, c.magnitudes.size(), c.phases.size(), c.frameIndex});
    });
    StageHarness s;
    auto frame = frameOf(16, {.magnitudes = {0, 1, 2}, .dc = 3});
    auto other = frameOf(32, {});
    auto invalid = frameOf(16, {});
    invalid->invalidate();
    for (SpectralProcessor* stage : {static_cast<SpectralProcessor*>(&complexStage), static_cast<SpectralProcessor*>(&polarStage)}) {
        s.apply(*stage, *frame);
        s.apply(*stage, *other);
        s.apply(*stage, *invalid);
        s.apply(*stage, *frame);
    }
    // The complex view has N/2 = 8 entries because slot 0 packs DC and Nyquist together. The polar
    // view has N/2 - 1 = 7, just the interior bins, with DC and Nyquist handed over separately.
    EXPECT_EQ(complexSeen, (std::vector<Seen>{{8, 16, 4, 44100.0, 8, 8, 0}, {8, 16, 4, 44100.0, 8, 8, 1}}));
    EXPECT_EQ(polarSeen, (std::vector<Seen>{{7, 16, 4, 44100.0, 7, 7, 0}, {7, 16, 4, 44100.0, 7, 7, 1}}));
}

TEST(SpectralClosureTest, ViewsAreThePackedHalvesAndTheFramesOwnBins) {
    StageHarness s;
    // In rectangular form bin 1 is 2, bin 2 is i and bin 3 is -4, so each checks a different axis
    // or sign.
    auto frame = frameOf(8, {.magnitudes = {0, 2, 1, 4}, .phases = {0, 0, 1.5707964f, 3.1415925f}, .dc = -1, .nyquist = 5});
    SpectralComplexClosure complexStage(8, 2, 48000.0, [](const SpectralComplexContext& c) {
        // Slot 0 is not a complex bin: its real part is DC and its imaginary part is Nyquist, both
        // real values. A body that rotates or scales slot 0 as one complex number would mix the
        // two.
        EXPECT_EQ(c.real[0], -1.0f);
        EXPECT_EQ(c.imag[0], 5.0f);
        EXPECT_NEAR(c.real[1], 2.0f, 1e-6);
        EXPECT_NEAR(c.imag[2], 1.0f, 1e-6);
        EXPECT_NEAR(c.real[3], -4.0f, 1e-6);
        c.real[0] = 7.0f;   // DC
        c.imag[1] = -2.0f;  // bin 1 becomes 2 - 2i
    });
    // What the body wrote is converted back to polar once it returns: 2 - 2i becomes magnitude √8
    // = 2.83 at -π/4.
    s.apply(complexStage, *frame);
    EXPECT_EQ(frame->dcValue(), 7.0f);
    EXPECT_NEAR(frame->magnitudes()[1], 2.0f * std::sqrt(2.0f), 1e-6);
    EXPECT_NEAR(frame->phases()[1], -0.7853982f, 1e-6);

    SpectralPolarClosure polarStage(8, 2, 48000.0, [&](const SpectralPolarContext& c) {
        // The view starts at bin 1, so index k is the frame's bin k + 1, and writing phases[2]
        // below changes the frame's bin 3. No copy back is needed.
        EXPECT_EQ(c.magnitudes.data(), frame->magnitudes() + 1) << "a view into the frame itself";
        // Nyquist is still 5 because the complex body left imag[0] alone, so this also checks that
        // the first stage wrote it back intact.
        EXPECT_EQ(*c.nyquistValue, 5.0f);
        *c.dcValue = -3.0f;
        *c.nyquistValue = 0.0f;
        c.phases[2] = 0.25f;
    });
    s.apply(polarStage, *frame);
    EXPECT_EQ(frame->dcValue(), -3.0f);
    EXPECT_EQ(frame->nyquistValue(), 0.0f);
    EXPECT_EQ(frame->phases()[3], 0.25f);
}

// The chain without stages is the reference. The sample by sample comparisons rely on
// runningNoise() giving the same signal for each run.
TEST(SpectralClosureTest, BodiesShapeTheChainsOutput) {
    StageHarness s;
    constexpr int blocks = 40;
    const std::vector<double> identity = s.render(StageHarness::chain(runningNoise(), {}), blocks)[0];
    const double peak = peakOf(identity);
    // The tolerances below scale with the peak, so a silent reference would let the comparisons
    // pass while proving nothing.
    ASSERT_GT(peak, 0.5);

    // A fresh harness per run keeps one run's state out of the next.
    const auto run = [&](std::shared_ptr<SpectralProcessor> stage) {
        StageHarness own;
        return own.render(StageHarness::chain(runningNoise(), {SpectralStage::mono(std::move(stage))}), blocks)[0];
    };
    const std::vector<double> empty = run(std::make_shared<SpectralComplexClosure>(2048, 512, 48000.0, [](const SpectralComplexContext&) {}));
    // The complex stage goes from polar to rectangular and back even when the body does nothing,
    // so its output matches to within rounding and not bit for bit.
    for (std::size_t n = 0; n < identity.size(); ++n) ASSERT_NEAR(empty[n], identity[n], 1e-5 * peak) << n;

    // DC and Nyquist lie outside the magnitudes view and must be cleared through their pointers.
    // Exact zeros also show that a stage of 2048 and 512 does process this chain's frames, since
    // skipped frames would let the noise through.
    const std::vector<double> silenced = run(std::make_shared<SpectralPolarClosure>(2048, 512, 48000.0, [](const SpectralPolarContext& c) {
        for (float& m : c.magnitudes) m = 0.0f;
        *c.dcValue = 0.0f;
        *c.nyquistValue = 0.0f;
    }));
    EXPECT_EQ(silenced, std::vector<double>(identity.size(), 0.0));

    const std::vector<double> halved = run(std::make_shared<SpectralPolarClosure>(2048, 512, 48000.0, [](const SpectralPolarContext& c) {
        for (float& m : c.magnitudes) m *= 0.5f;
        *c.dcValue *= 0.5f;
        *c.nyquistValue *= 0.5f;
    }));
    // Resynthesis is linear, so halving the interior bins, DC and Nyquist halves each sample.
    for (std::size_t n = 0; n < identity.size(); ++n) ASSERT_NEAR(halved[n], 0.5 * identity[n], 1e-6 * peak) << n;
}

TEST(SpectralClosureTest, CallingABodyAllocatesNothing) {
    StageHarness s;
    SpectralComplexClosure complexStage(2048, 512, 48000.0, [](const SpectralComplexContext& c) { c.real[3] += 1.0f; });
    SpectralPolarClosure polarStage(2048, 512, 48000.0, [](const SpectralPolarContext& c) { c.phases[3] += 1.0f; });
    auto frame = frameOf(2048, {.magnitudes = {0, 1, 2, 3}});
    // The stages and the frame are built first, so the guard covers the calls alone. Both bodies
    // write, so the path that stores their changes is covered too.
    AllocationGuard guard;
    for (int round = 0; round < 3; ++round) {
        s.apply(complexStage, *frame);
        s.apply(polarStage, *frame);
    }
}

// The size is refused for two reasons: 12 is no power of two, while 2 is one but lies below 4. A
// null body is refused when the stage is built, not at its first frame.
TEST(SpectralClosureDeathTest, SizesHopsAndEmptyBodiesOutsideTheLimitsMakeNoStage) {
    const auto nothing = [](const SpectralComplexContext&) {};
    EXPECT_DEATH(SpectralComplexClosure(12, 4, 48000.0, nothing), "power of two of at least 4");
    EXPECT_DEATH(SpectralComplexClosure(16, 0, 48000.0, nothing), "hop must be above 0");
    EXPECT_DEATH(SpectralComplexClosure(16, 4, 48000.0, nullptr), "needs a body");
    EXPECT_DEATH(SpectralPolarClosure(2, 1, 48000.0, [](const SpectralPolarContext&) {}), "power of two of at least 4");
    EXPECT_DEATH(SpectralPolarClosure(16, 4, 48000.0, nullptr), "needs a body");
}

}  // namespace
}  // namespace fuzzmoor::test
