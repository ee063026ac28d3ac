// The additive resynthesis against sums of sines computed here: which bins
// sound and at what frequency, the position, the partial count, the rate its
// steps were fixed at, the bins a faster recording holds above the engine's
// Nyquist frequency, and an empty recording.
#include "BrellinSynth/Generators/Spectral/AdditiveSynthesizer.h"

#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Buffers/SpectralFrameBuffer.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/SignalRender.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr int fftSize = 64;

/// Frames whose bins hold `spectra[i]` (bin -> magnitude), the rest zero.
std::shared_ptr<SpectralFrameBuffer> recording(const std::vector<std::map<int, float>>& spectra,
                                               double rate = 48000.0) {
    auto frames = std::make_shared<SpectralFrameBuffer>(fftSize, 16, int(spectra.size()), rate);
    for (std::size_t i = 0; i < spectra.size(); ++i) {
        SpectralBuffer frame(fftSize);
        for (const auto& [bin, magnitude] : spectra[i]) frame.setInteriorMagnitude(bin, magnitude);
        frames->writeFrame(frame, int(i));
    }
    return frames;
}

/// Sample i of sines at bins `bins` (bin -> magnitude) of a recording made at
/// `recordedRate`, played at `engineRate`. A bank's phases are single
/// precision, stepped sample by sample and reduced every 512 samples, and
/// they drift from exact phases by far more than its sine's error within a
/// block: they are followed here the same way, so what is compared is which
/// bins sound, how loud and how fast.
double sines(const std::map<int, float>& bins, std::int64_t i, double recordedRate = 48000.0,
             double engineRate = 48000.0) {
    double sum = 0.0;
    for (const auto& [bin, magnitude] : bins) {
        const float step = float(bin) * 6.283185f * float(recordedRate / engineRate) / float(fftSize);
        float phase = 0.0f;
        for (std::int64_t n = 0; n <= i; ++n) {
            phase += step;
            if (n % 512 == 511 && n < i) phase = std::remainder(phase, 6.283185f);
        }
        sum += magnitude * std::sin(double(phase));
    }
    return sum;
}

constexpr double drift = 1e-5;

std::vector<double> render(GeneratorHarness& h, const std::shared_ptr<AdditiveSynthesizer::Audio>& bank, int blocks) {
    return renderBlocks(h, bank, blocks)[0];
}

FUZZMOOR_CONFORMANCE_ROW(AdditiveSynthesizerAudio) {
    ConformanceRow row;
    row.name = "AdditiveSynthesizer.Audio";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<AdditiveSynthesizer::Audio>(AdditiveSynthesizer::Parameters{
            .frames = recording({{{3, 0.5f}}, {{7, 0.25f}, {20, 0.1f}}}), .position = runningNoise(), .mul = 2.0});
    };
    return row;
}

TEST(AdditiveSynthesizerTest, AOneFrameRecordingSoundsItsBinsAtTheirCentresAtAnyPosition) {
    const std::map<int, float> bins = {{1, 0.25f}, {5, 0.5f}, {31, 0.125f}};
    for (const double position : {0.0, 0.7, 1.0, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(position);
        GeneratorHarness h;
        auto bank = std::make_shared<AdditiveSynthesizer::Audio>(
            AdditiveSynthesizer::Parameters{.frames = recording({bins}), .position = position, .mul = 2.0, .add = 0.5});
        EXPECT_EQ(bank->activePartials(), 31);
        const auto out = render(h, bank, 4);
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR(out[i], 2.0 * sines(bins, std::int64_t(i)) + 0.5, drift) << i;
    }
}

TEST(AdditiveSynthesizerTest, ThePositionInterpolatesMagnitudesAndThePartialsLimitTheBins) {
    struct Case {
        double position;
        int partials;
        std::map<int, float> expected;
    };
    // Frame 0: bins 2 and 9; frame 1: bin 2 louder, bin 20; frame 2: bin 9 only.
    const auto frames = recording({{{2, 0.2f}, {9, 0.4f}}, {{2, 0.6f}, {20, 0.3f}}, {{9, 0.1f}}});
    for (const Case& c : {Case{0.25, 0, {{2, 0.4f}, {9, 0.2f}, {20, 0.15f}}},
                          Case{0.25, 31, {{2, 0.4f}, {9, 0.2f}, {20, 0.15f}}},
                          Case{0.25, 400, {{2, 0.4f}, {9, 0.2f}, {20, 0.15f}}},
                          Case{0.25, 10, {{2, 0.4f}, {9, 0.2f}}},
                          Case{1.0, 2, {}},
                          Case{-3.0, 9, {{2, 0.2f}, {9, 0.4f}}}}) {
        SCOPED_TRACE(testing::Message() << c.position << ", " << c.partials << " partials");
        GeneratorHarness h;
        auto bank = std::make_shared<AdditiveSynthesizer::Audio>(
            AdditiveSynthesizer::Parameters{.frames = frames, .position = c.position, .partials = c.partials});
        const auto out = render(h, bank, 2);
        for (std::size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], sines(c.expected, std::int64_t(i)), drift) << i;
    }
}

TEST(AdditiveSynthesizerTest, AFasterRecordingPlaysAtItsOwnFrequenciesWithoutWhatLiesAboveNyquist) {
    // At 96 kHz bin k is k x 1500 Hz: bin 10 (15 kHz) sounds, bin 20 (30 kHz) is muted.
    GeneratorHarness h;
    auto bank = std::make_shared<AdditiveSynthesizer::Audio>(
        AdditiveSynthesizer::Parameters{.frames = recording({{{10, 0.5f}, {20, 0.5f}}}, 96000.0)});
    const auto out = render(h, bank, 4);
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], sines({{10, 0.5f}}, std::int64_t(i), 96000.0), drift) << i;

    // A recording without a usable rate (as a file may have it) plays at the engine's.
    for (const double odd : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(odd);
        GeneratorHarness h2;
        auto rateless = std::make_shared<AdditiveSynthesizer::Audio>(
            AdditiveSynthesizer::Parameters{.frames = recording({{{10, 0.5f}}}, odd)});
        const auto plain = render(h2, rateless, 2);
        for (std::size_t i = 0; i < plain.size(); ++i) ASSERT_NEAR(plain[i], sines({{10, 0.5f}}, std::int64_t(i)), drift);
    }
    // One so high that every bin lies above the engine's Nyquist frequency is silent.
    GeneratorHarness h3;
    auto muted = std::make_shared<AdditiveSynthesizer::Audio>(
        AdditiveSynthesizer::Parameters{.frames = recording({{{1, 0.5f}}}, 1e300)});
    EXPECT_EQ(render(h3, muted, 2), std::vector<double>(1024, 0.0));
}

TEST(AdditiveSynthesizerTest, ItsStepsStayThoseOfTheFirstBlocksEngineRate) {
    const auto frames = recording({{{4, 0.5f}}});
    GeneratorHarness at48, alsoAt48, at96({.sampleRate = 96000.0});
    auto moved = std::make_shared<AdditiveSynthesizer::Audio>(AdditiveSynthesizer::Parameters{.frames = frames});
    auto stayed = std::make_shared<AdditiveSynthesizer::Audio>(AdditiveSynthesizer::Parameters{.frames = frames});
    (void)render(at48, moved, 1);
    (void)render(alsoAt48, stayed, 1);
    // Past any segment serial the first engine used.
    for (int i = 0; i < 8; ++i) at96.nextSegment();
    EXPECT_EQ(render(at96, moved, 2), render(alsoAt48, stayed, 2));
}

TEST(AdditiveSynthesizerTest, AnEmptyRecordingIsSilentWithoutMulAndAdd) {
    GeneratorHarness h;
    const auto frames = recording({{{4, 0.5f}}});
    frames->setFramesWritten(0);
    auto bank = std::make_shared<AdditiveSynthesizer::Audio>(
        AdditiveSynthesizer::Parameters{.frames = frames, .mul = 3.0, .add = 0.25});
    EXPECT_EQ(render(h, bank, 2), std::vector<double>(1024, 0.0));
}

TEST(AdditiveSynthesizerTest, PullsAllocateNothingAndAgreeWhateverTheSegments) {
    // The position is read once per pull: a constant one, so the cuts agree.
    const auto make = [] {
        return std::make_shared<AdditiveSynthesizer::Audio>(AdditiveSynthesizer::Parameters{
            .frames = recording({{{3, 0.5f}}, {{7, 0.25f}, {20, 0.1f}}}), .position = 0.3});
    };
    GeneratorHarness whole, split;
    EXPECT_EQ(renderBlocks(whole, make(), 6), renderBlocks(split, make(), 6, {1, 300}));
    GeneratorHarness h;
    std::vector<std::shared_ptr<Generator>> banks = {make()};
    const auto segments = GeneratorHarness::variedSegments();
    AllocationGuard guard;
    h.pullRoots(banks, segments);
}

}  // namespace
}  // namespace fuzzmoor::test
