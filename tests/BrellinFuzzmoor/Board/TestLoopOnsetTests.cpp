// The onset detector on the board's test loop: four seconds rendered offline
// to a file (a pluck every 16 000 samples from sample 0), read back and
// analysed by a 2048/512 chain. Every pluck after the detector's warm-up is
// found once, within two hops. The limit is 2.5 times the median: the
// decaying string's beating partials lift its flux to 2.2 times the median
// now and then (1.24 against 0.56 before the eighth pluck), which a limit of
// twice the median counts as an attack.
#include "BrellinSynth/AudioFiles/WavFileReader.h"
#include "BrellinSynth/Generators/Spectral/OnsetDetector.h"
#include "BrellinSynth/Generators/Spectral/SpectralChain.h"
#include "tests/BrellinFuzzmoor/Support/BoardFixtures.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

TEST(TestLoopOnsetTest, EveryPluckAfterTheWarmUpIsFoundOnceWithinTwoHops) {
    constexpr std::int64_t frames = 4 * 48000;
    constexpr std::int64_t pluckSpacing = 16'000;
    TempFolder folder;
    WavFileReader reader(renderPluckedString(folder, {.frames = frames, .chain = {}}));
    const std::vector<float> loop = reader.read(reader.frameCount());
    ASSERT_EQ(std::int64_t(loop.size()), frames);

    GeneratorHarness h;
    auto source = std::make_shared<TestSource>(
        1, [&loop](int, std::int64_t i) { return i < std::int64_t(loop.size()) ? double(loop[std::size_t(i)]) : 0.0; });
    source->running = true;
    auto detector = std::make_shared<OnsetDetector>(OnsetDetector::Parameters{
        .fftSize = 2048, .hopSize = 512, .method = OnsetDetectionMethod::spectralFlux, .medianWindowFrames = 16,
        .minHopsBetweenOnsets = 8, .threshold = 2.5});
    auto chain = std::make_shared<SpectralChain::Audio>(SpectralChain::Parameters{
        .input = source, .fftSize = 2048, .hopSize = 512, .stages = {SpectralStage::mono(detector)}, .analyzeOnly = true});
    std::vector<std::int64_t> onsets;
    std::uint64_t seen = 0;
    for (std::int64_t start = 0; start < frames; start += 512) {
        (void)chain->calculatedSamples(h.beginSegment({.length = 512}), 512);
        for (; seen < detector->onsetSerial(); ++seen) onsets.push_back(start + 511);
    }

    // The first pluck falls in the warm-up (16 hops): eleven are left.
    std::string all;
    for (const std::int64_t o : onsets) all += std::to_string(o) + " ";
    ASSERT_EQ(onsets.size(), 11u) << all;
    for (std::size_t k = 0; k < onsets.size(); ++k) {
        const std::int64_t pluck = pluckSpacing * std::int64_t(k + 1);
        EXPECT_GE(onsets[k] - pluck, 0) << "pluck " << k + 1;
        EXPECT_LE(onsets[k] - pluck, 2 * 512 + 511) << "pluck " << k + 1;
    }
}

}  // namespace
}  // namespace fuzzmoor::test
