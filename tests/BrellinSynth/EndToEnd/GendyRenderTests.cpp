// The fixed-pitch stochastic oscillator rendered offline to a float file and
// measured there: its period from the repeats of a frozen wave, its pitch
// from the spectrum of a drifting one.
#include "BrellinSynth/Generators/Stochastic/Gendy3.h"

#include "tests/BrellinSynth/EndToEnd/OfflineGeneratorRender.h"
#include "tests/support/SoxTools.h"
#include "tests/support/SpectrumPeaks.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

std::shared_ptr<Generator> gendy3(double freq, double ampscale) {
    return std::make_shared<Gendy3::Audio>(
        Gendy3::Parameters{.ampdist = DistributionKind::uniform, .freq = freq, .ampscale = ampscale, .initCPs = 12, .knum = 12.0, .seed = 7});
}

TEST(GendyRenderTest, FixedPitchOscillatorKeepsItsPeriodInTheFile) {
    TempFolder folder;
    const auto path = folder / "gendy.wav";
    const SoundFileContents file =
        renderToFile(path, {gendy3(100.0, 0.0), gendy3(100.0, 0.05), gendy3(110.0, 0.05)}, 5.0);
    EXPECT_EQ(soxi("s", path), std::to_string(file.info.frames));
    EXPECT_EQ(soxi("r", path), "48000");
    ASSERT_GE(file.info.frames, 240000);

    // Frozen: from the end of the first (100-sample) segment on, 12 segments of 40 samples.
    const std::vector<float> frozen = channelOf(file, 0);
    for (std::size_t n = 100; n + 480 < frozen.size(); ++n) ASSERT_EQ(frozen[n], frozen[n + 480]) << "sample " << n;

    // Drifting: the fundamental stays where the segments put it, 48000 / (12
    // ceil(L)). The random wave may hold stronger harmonics, so the line is
    // sought beside it; the walking amplitudes widen it, which moves the
    // parabola's vertex by up to a quarter of a bin (0.37 Hz).
    auto fundamental = [&](int channel, double hz) {
        return dominantFrequency(channelOf(file, channel),
                                 SpectrumWindow{.start = 48000, .points = 1 << 17, .lowest = 0.9 * hz, .highest = 1.1 * hz});
    };
    EXPECT_NEAR(fundamental(1, 100.0), 100.0, 0.1);
    EXPECT_NEAR(fundamental(2, 48000.0 / 444.0), 48000.0 / 444.0, 0.1);
}

}  // namespace
}  // namespace fuzzmoor::test
