/*
 * Checks the Bitcrusher's wet signal by rendering sines through it and either measuring single
 * frequencies in the settled tail or comparing samples exactly. Most tests go through one helper
 * that sets crush and bits and leaves Tone at its default. The hold test builds the graph itself,
 * because it reads the decimator's own output ahead of the low-pass.
 */
#include "BrellinFuzzmoor/Pedals/Drive/BitcrusherPedal.h"

#include "BrellinSynth/Generators/Filters/RBJBiquads.h"
#include "tests/BrellinFuzzmoor/Pedals/Drive/WetGraph.h"
#include "tests/BrellinFuzzmoor/Support/PedalCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace fuzzmoor::test {
namespace {

FUZZMOOR_PEDAL_ROW(Bitcrusher) {
    PedalRow row;
    row.type = "Bitcrusher";
    return row;
}

// 4800 samples at 48 kHz also hold whole periods of each multiple of 1 kHz, so a strong
// fundamental does not leak into the readings of its harmonics or images.
constexpr std::size_t analysed = 48 * 100;  // whole periods of 1 kHz

std::vector<double> crushedSine(double crush, double bits, double amplitude, double frequency = 1000.0) {
    BitcrusherPedal pedal(0, 0);
    pedal.crush.set(crush);
    pedal.bits.set(bits);
    return renderWet(pedal, TestSource::sine({.frequency = frequency, .amplitude = amplitude}), 16);
}

TEST(BitcrusherPedalTest, CrushOneAndSixteenBitsLeaveTheToneLowPassAlone) {
    const std::vector<double> wet = crushedSine(1.0, 16.0, 0.5);
    GeneratorHarness h;
    // The reference is a bare low-pass at the pedal's default Tone, 4000 Hz, so the filter's own
    // loss at 1 kHz cancels in the ratio below.
    auto lowPass = std::make_shared<brellin::RBJLowPass::Audio>(brellin::RBJLowPass::Parameters{
        .input = TestSource::sine({.frequency = 1000.0, .amplitude = 0.5}), .freq = 4000.0, .q = 0.707});
    std::vector<double> filtered;
    for (int b = 0; b < 16; ++b) {
        const auto pulled = h.pull(lowPass, {.busOffset = 0, .length = h.blockSize()});
        filtered.insert(filtered.end(), pulled.channel(0).begin(), pulled.channel(0).end());
    }
    const std::size_t start = wet.size() - analysed;
    const double fundamental = amplitudeAt(wet, 1000.0, start, analysed);
    EXPECT_NEAR(dB(fundamental / amplitudeAt(filtered, 1000.0, start, analysed)), 0.0, 0.05);
    for (int k = 2; k * 1000 < 24000; ++k)
        EXPECT_LT(dB(amplitudeAt(wet, 1000.0 * k, start, analysed) / fundamental), -90.0) << k << " kHz";
}

// A 6 kHz sample-and-hold images the 1 kHz sine at 5 kHz, -14 dB by the hold's
// sinc, then the 4 kHz low-pass takes a few more.
TEST(BitcrusherPedalTest, CrushEightPutsItsFirstImageWhereAHoldAndTheLowPassPredict) {
    const std::vector<double> wet = crushedSine(8.0, 16.0, 0.5);
    const std::size_t start = wet.size() - analysed;
    // The hold gives 1/5 at 5 kHz relative to 1 kHz, about -14 dB, and the low-pass about -5.5 dB
    // more, so some -19.5 dB is expected, near the middle of the window.
    const double image = dB(amplitudeAt(wet, 5000.0, start, analysed) / amplitudeAt(wet, 1000.0, start, analysed));
    EXPECT_GT(image, -25.0);
    EXPECT_LT(image, -13.0);
}

TEST(BitcrusherPedalTest, OneBitSilencesASignalBelowHalfScale) {
    const std::vector<double> wet = crushedSine(1.0, 1.0, 0.49);
    // Exact zero is fair here: a low-pass starting from rest and fed only zeros puts out only
    // zeros.
    for (double x : wet) ASSERT_EQ(x, 0.0);
}

TEST(BitcrusherPedalTest, CrushFiftyHoldsEachSampleForFiftySamplesBeforeTheLowPass) {
    BitcrusherPedal pedal(0, 0);
    pedal.crush.set(50.0);
    auto dry = TestSource::sine({.frequency = 37.0, .amplitude = 0.5});
    GeneratorHarness h;
    const brellin::ValidGeneratorInput wet = pedal.effect(dry);
    const std::shared_ptr<brellin::AudioGenerator> decimator = pedal.decimator();
    ASSERT_NE(decimator, nullptr);
    std::vector<double> held;
    for (int b = 0; b < 3; ++b) {
        // Pulling the wet end renders the whole chain; the decimator's block is then read from
        // that same pass.
        h.pull(wet, {.busOffset = 0, .length = h.blockSize()});
        const auto pulled = h.pullAgain(decimator);
        held.insert(held.end(), pulled.channel(0).begin(), pulled.channel(0).end());
    }
    for (std::size_t n = 0; n < held.size(); ++n) {
        // The index runs on across the blocks, so the hold must keep its phase between them:
        // sample 137 must equal dry sample 100.
        const std::size_t first = n - n % 50;
        ASSERT_EQ(held[n], dry->at(0, static_cast<std::int64_t>(first))) << n;
    }
}

}  // namespace
}  // namespace fuzzmoor::test
