/*
 * Checks the Distortion's wet signal at both extremes of level. A very quiet sine at the lowest
 * drive keeps the clipper almost linear, so the level read back shows the filters alone;
 * full-scale noise at the highest drive shows whether the output stays bounded after the tone
 * filter.
 */
#include "BrellinFuzzmoor/Pedals/Drive/DistortionPedal.h"

#include "tests/BrellinFuzzmoor/Pedals/Drive/WetGraph.h"
#include "tests/BrellinFuzzmoor/Support/PedalCatalogue.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace fuzzmoor::test {
namespace {

FUZZMOOR_PEDAL_ROW(Distortion) {
    PedalRow row;
    row.type = "Distortion";
    return row;
}

double quietLevel(double frequency, std::size_t period) {
    DistortionPedal pedal(0, 0);
    pedal.drive.set(1.0);
    pedal.tone.set(6000.0);
    const std::vector<double> wet =
        renderWet(pedal, TestSource::sine({.frequency = frequency, .amplitude = 0.001}), 20);
    // Rounds 4800 down to whole periods: 8 of 600 samples at 80 Hz, 100 of 48 at 1 kHz.
    const std::size_t length = period * (4800 / period);
    return amplitudeAt(wet, frequency, wet.size() - length, length);
}

TEST(DistortionPedalTest, TheHighPassBeforeTheClipperTakesThreeDecibelsAtEighty) {
    EXPECT_NEAR(dB(quietLevel(80.0, 600) / quietLevel(1000.0, 48)), -3.0, 0.2);
}

TEST(DistortionPedalTest, FullScaleNoiseAtTopDriveNeverLeavesUnitRangeAtAnyTone) {
    for (double tone : {500.0, 1500.0, 3000.0, 6000.0}) {
        DistortionPedal pedal(0, 0);
        pedal.drive.set(50.0);
        pedal.tone.set(tone);
        std::uint64_t state = 0x9e3779b97f4a7c15ull;
        // The generator restarts from the same seed for each Tone; its top 53 bits over 2^52, less
        // 1, give values from -1 up to but not including 1.
        auto noise = std::make_shared<TestSource>(1, [state](int, std::int64_t n) mutable {
            state = state * 6364136223846793005ull + 1442695040888963407ull + static_cast<std::uint64_t>(n);
            return static_cast<double>(state >> 11) / static_cast<double>(1ull << 52) - 1.0;
        });
        noise->running = true;
        const std::vector<double> wet = renderWet(pedal, noise, 20);
        double peak = 0.0;
        for (double x : wet) peak = std::max(peak, std::abs(x));
        EXPECT_LE(peak, 1.0) << "Tone " << tone;
        // The lower bound keeps a silent or very weak output from passing.
        EXPECT_GT(peak, 0.5) << "Tone " << tone;
    }
}

}  // namespace
}  // namespace fuzzmoor::test
