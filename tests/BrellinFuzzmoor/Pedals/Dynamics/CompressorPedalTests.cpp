// The compressor pedal on the board rig: its gain-reduction curve, its attack
// and release times, and the safety limiter's delay and ceiling.
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "tests/BrellinFuzzmoor/Pedals/Dynamics/DynamicsPlay.h"
#include "tests/BrellinFuzzmoor/Support/PedalCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace fuzzmoor::test {
namespace {

FUZZMOOR_PEDAL_ROW(Compressor) {
    PedalRow row;
    row.type = "Compressor";
    return row;
}

constexpr std::int64_t block = BoardRig::blockSize;

// At the defaults (Input 0 dB, Threshold -12 dB, Ratio 4, makeup 4 dB, hard
// knee) a 1 kHz square at each level, held 1.3 s (over ten release times),
// comes out at the curve's level.
TEST(CompressorPedalTest, TheDefaultsGainReductionCurve) {
    struct Point {
        double in;
        double out;
    };
    const Point curve[] = {{-40, -36}, {-20, -16}, {-12, -8}, {-6, -6.5}, {0, -5}};
    constexpr std::int64_t stepBlocks = 120;
    const std::vector<double> out = playPedal(
        PedalRegistry::makePedal("Compressor"),
        [&curve](std::int64_t n) { return square(curve[std::min<std::int64_t>(n / (stepBlocks * block), 4)].in, n); },
        5 * stepBlocks);
    for (std::size_t k = 0; k < std::size(curve); ++k) {
        const std::size_t end = (k + 1) * stepBlocks * block;
        EXPECT_NEAR(rmsDb(out, end - 4800, 4800), curve[k].out, 0.05) << curve[k].in << " dBFS in";
    }
}

// A square steps from -30 to -6 dBFS and back; the gain (output over input,
// sample by sample) covers 1 - 1/e of each move in one time constant.
TEST(CompressorPedalTest, TheGainFallsWithTheAttackAndRisesWithTheReleaseTime) {
    // Each level held over ten of the times the gain moves with.
    constexpr std::int64_t up = 150 * block;     // the makeup gain settled at -30 dBFS
    constexpr std::int64_t down = up + 30 * block;  // then 110 blocks back at -30
    const auto input = [](std::int64_t n) { return square(n >= up && n < down ? -6.0 : -30.0, n); };
    const std::vector<double> out = playPedal(PedalRegistry::makePedal("Compressor"), input, 290);
    const auto gain = [&](std::int64_t n) { return out[static_cast<std::size_t>(n)] / static_cast<float>(input(n)); };

    // The first sample at which the gain has covered 63.2 % of the move from
    // `from` (the gain before it) towards its last value before `end`.
    const auto timeConstant = [&](std::int64_t from, std::int64_t end) {
        const double before = gain(from - 1);
        const double after = gain(end - 1);
        for (std::int64_t n = from; n < end; ++n)
            if ((gain(n) - before) / (after - before) >= 1.0 - std::exp(-1.0)) return n - from + 1;
        return std::int64_t{-1};
    };
    EXPECT_NEAR(gain(up - 1), fromDb(4.0), 1e-5);
    EXPECT_NEAR(timeConstant(up, down), 480, 2) << "attack 0.01 s";
    EXPECT_NEAR(timeConstant(down, static_cast<std::int64_t>(out.size())), 4800, 10) << "release 0.1 s";
}

/// A signal that never repeats within the look-ahead: a delay shows as itself.
double wander(std::int64_t n) {
    const double t = static_cast<double>(n) / 48000.0;
    return 0.1 * std::sin(2.0 * std::numbers::pi * 97.0 * t) * std::sin(2.0 * std::numbers::pi * 1311.0 * t + 0.3 * std::sin(41.0 * t));
}

/// The largest |on[n] - off[n - lag]| past the first second.
double mismatchAtLag(const std::vector<double>& on, const std::vector<double>& off, std::int64_t lag) {
    double worst = 0.0;
    for (std::size_t n = 48000; n < on.size(); ++n)
        worst = std::max(worst, std::fabs(on[n] - off[n - static_cast<std::size_t>(lag)]));
    return worst;
}

class SafetySwitchTest : public testing::TestWithParam<const char*> {};

// Below the ceiling the limiter's gain stays 1, so the limited signal is the
// plain one exactly 240 samples (5 ms at 48 kHz) late.
TEST_P(SafetySwitchTest, OnDelaysTheOutputByTheLookAheadOffDoesNot) {
    const auto play = [](double safety) {
        auto pedal = PedalRegistry::makePedal(GetParam());
        setControl(*pedal, "Safety", safety);
        return playPedal(pedal, wander, 120);
    };
    const std::vector<double> off = play(0.0);
    const std::vector<double> on = play(1.0);
    const double level = *std::max_element(off.begin(), off.end());
    ASSERT_GT(level, 0.05);
    EXPECT_LT(mismatchAtLag(on, off, 240), 1e-6 * level);
    EXPECT_GT(mismatchAtLag(on, off, 0), 0.01 * level);
    EXPECT_GT(mismatchAtLag(on, off, 239), 1e-3 * level);
}

// Driven hard with bursts of a square, the plain output goes over 0.98 and
// the limited one never does. The sustainer's tone filter, at its widest,
// rings over the square's edges: were it after the limiter, the limited
// output would reach 1.036.
TEST_P(SafetySwitchTest, OnHoldsPeaksAtTheSafetyCeiling) {
    const auto peak = [](double safety) {
        auto pedal = PedalRegistry::makePedal(GetParam());
        setControl(*pedal, "Safety", safety);
        if (pedal->displayName() == "Compressor") setControl(*pedal, "Input", 24.0);
        if (pedal->displayName() == "Sustainer") {
            setControl(*pedal, "Sustain", 10.0);
            setControl(*pedal, "Tone", 8000.0);
        }
        // 25 ms bursts of a 0 dBFS square every half second, -20 dBFS between.
        const auto bursts = [](std::int64_t n) { return square(n % 24000 < 1200 ? 0.0 : -20.0, n, 218); };
        const std::vector<double> out = playPedal(pedal, bursts, 200);
        double loudest = 0.0;
        for (const double y : out) loudest = std::max(loudest, std::fabs(y));
        return loudest;
    };
    EXPECT_GT(peak(0.0), 1.0);
    EXPECT_LE(peak(1.0), static_cast<double>(0.98f));
}

INSTANTIATE_TEST_SUITE_P(Dynamics, SafetySwitchTest, testing::Values("Compressor", "Sustainer"));

// Flipped live, the switch needs no rebuild: on, the output runs 240 samples
// behind; off again, it is back in time.
TEST(CompressorPedalTest, TheSafetySwitchActsLive) {
    auto pedal = PedalRegistry::makePedal("Compressor");
    const auto safety = controlNode(*pedal, "Safety");
    const std::vector<double> out = playPedal(pedal, wander, 300, [&safety](int b) {
        if (b == 100) safety->update(1.0);
        if (b == 200) safety->update(0.0);
    });
    std::vector<double> reference;  // the same pedal kind, never switched
    reference = playPedal(PedalRegistry::makePedal("Compressor"), wander, 300);
    const auto worst = [&](std::int64_t from, std::int64_t to, std::int64_t lag) {
        double w = 0.0;
        for (std::int64_t n = from; n < to; ++n) w = std::max(w, std::fabs(out[n] - reference[n - lag]));
        return w;
    };
    EXPECT_LT(worst(101 * block, 200 * block, 240), 1e-7);
    EXPECT_LT(worst(201 * block, 300 * block, 0), 1e-7);
    EXPECT_GT(worst(101 * block, 200 * block, 0), 1e-3);
}

}  // namespace
}  // namespace fuzzmoor::test
