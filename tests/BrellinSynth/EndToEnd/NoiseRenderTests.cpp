// Noises rendered offline to a file and measured there: the colours by the
// slopes of their spectra, and the first samples against the known sequences.
#include "BrellinSynth/Generators/Chaos/HenonStepped.h"
#include "BrellinSynth/Generators/Noise/BrownNoise.h"
#include "BrellinSynth/Generators/Noise/PinkNoise.h"
#include "BrellinSynth/Generators/Noise/PoissonNoise.h"
#include "BrellinSynth/Generators/Noise/UniformNoise.h"
#include "BrellinSynth/Generators/Noise/WhiteNoise.h"

#include "tests/BrellinSynth/EndToEnd/OfflineGeneratorRender.h"
#include "tests/support/SoxTools.h"
#include "tests/support/SpectrumPeaks.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double rate = offlineRate;

/// The least-squares slope, in dB per octave, of third-octave band levels
/// from `low` to `high` Hz of a Welch spectrum (Hann, 8192 points, half overlap).
double bandSlope(std::span<const float> signal, double low, double high) {
    constexpr int points = 8192;
    std::vector<double> power(points / 2 + 1, 0.0);
    int segments = 0;
    for (std::size_t start = 0; start + points <= signal.size(); start += points / 2, ++segments) {
        const std::vector<double> p = hannPowerSpectrum(signal, start, points);
        for (std::size_t k = 0; k < power.size(); ++k) power[k] += p[k];
    }
    const double binHz = rate / points;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int n = 0;
    for (int band = -30; band <= 13; ++band) {
        const double centre = 1000.0 * std::pow(2.0, band / 3.0);
        if (centre < low * 0.999 || centre > high * 1.001) continue;
        const auto from = static_cast<std::size_t>(std::ceil(centre * std::pow(2.0, -1.0 / 6) / binHz));
        const auto to = static_cast<std::size_t>(std::floor(centre * std::pow(2.0, 1.0 / 6) / binHz));
        double sum = 0;
        for (std::size_t k = from; k <= to; ++k) sum += power[k];
        const double level = 10.0 * std::log10(sum / static_cast<double>(to - from + 1) / segments);
        const double x = std::log2(centre);
        sx += x;
        sy += level;
        sxx += x * x;
        sxy += x * level;
        ++n;
    }
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

TEST(NoiseRenderTest, ColoursFallByTheirSlopesInTheRenderedFile) {
    for (const std::uint64_t seed : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{12345}}) {
        SCOPED_TRACE(seed);
        TempFolder folder;
        const auto path = folder / "colours.wav";
        const SoundFileContents file =
            renderToFile(path,
                         {std::make_shared<PinkNoise::Audio>(PinkNoise::Parameters{.seed = seed}),
                          std::make_shared<BrownNoise::Audio>(BrownNoise::Parameters{.seed = seed}),
                          std::make_shared<WhiteNoise::Audio>(WhiteNoise::Parameters{.seed = seed})},
                         10.0);
        // The driver renders whole blocks: ten seconds end in the 938th.
        EXPECT_EQ(soxi("s", path), "480256");
        EXPECT_EQ(soxi("r", path), "48000");
        EXPECT_EQ(soxi("c", path), "3");
        ASSERT_EQ(file.info.frames, 480256);
        EXPECT_NEAR(bandSlope(channelOf(file, 0), 100.0, 10000.0), -3.0, 0.5);
        EXPECT_NEAR(bandSlope(channelOf(file, 1), 400.0, 10000.0), -6.0, 0.5);
        EXPECT_NEAR(bandSlope(channelOf(file, 2), 100.0, 10000.0), 0.0, 0.3);
        if (seed == 0) {
            const float pink[] = {-0.05040825295953544f, -0.0522138734925731f, -0.05554731113938066f};
            const float brown[] = {0.01928710893168331f, 0.02730948914910797f, 0.027199922272814703f};
            for (int n = 0; n < 3; ++n) {
                EXPECT_EQ(file.at(n, 0), pink[n]);
                EXPECT_EQ(file.at(n, 1), brown[n]);
            }
        }
    }
}

TEST(NoiseRenderTest, DistributionNoisesAndAChaoticMapReachTheFileAsComputed) {
    TempFolder folder;
    const auto path = folder / "values.wav";
    const SoundFileContents file = renderToFile(
        path,
        {std::make_shared<PoissonNoise::Audio>(PoissonNoise::Parameters{.mean = 3.0, .seed = 0}),
         std::make_shared<UniformNoise::Audio>(UniformNoise::Parameters{.lo = 0.0, .hi = 1.0, .seed = 0}),
         std::make_shared<HenonStepped::Audio>(HenonStepped::Parameters{.freq = rate, .a = 1.4, .b = 0.3})},
        2.0);
    const float poisson[] = {7, 2, 4, 5, 5, 3};
    for (int n = 0; n < 6; ++n) EXPECT_EQ(file.at(n, 0), poisson[n]);
    EXPECT_EQ(file.at(0, 1), 0.6360075789913515f);
    EXPECT_EQ(file.at(1, 1), 0.6935125061879059f);
    EXPECT_EQ(file.at(2, 1), 0.09969968130949554f);
    // The first output is the second map value from (0, 0): 1 - 1.4 + 0.
    EXPECT_EQ(file.at(0, 2), static_cast<float>(1.0 - 1.4 * (1.0 * 1.0) + 0.3 * 0.0));
    for (std::int64_t n = 0; n < file.info.frames; ++n) {
        ASSERT_TRUE(std::isfinite(file.at(n, 2))) << n;
        ASSERT_LE(std::fabs(file.at(n, 2)), 1.3f) << n;
    }
}

}  // namespace
}  // namespace fuzzmoor::test
