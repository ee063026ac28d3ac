// The noise gate on the board rig: what opens and what keeps it shut, the
// hysteresis between twice the threshold and the threshold, the floor, the
// attack and release times, and the Detector switch's rebuild.
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/Dynamics/NoiseGatePedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "tests/BrellinFuzzmoor/Pedals/Dynamics/DynamicsPlay.h"
#include "tests/BrellinFuzzmoor/Support/PedalCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace fuzzmoor::test {
namespace {

FUZZMOOR_PEDAL_ROW(NoiseGate) {
    PedalRow row;
    row.type = "Noise Gate";
    return row;
}

constexpr std::int64_t block = BoardRig::blockSize;

/// A 440 Hz sine of amplitude `amplitude(n)`, as the input bus carries it.
std::function<double(std::int64_t)> sine440(std::function<double(std::int64_t)> amplitude) {
    return [amplitude](std::int64_t n) {
        return static_cast<double>(
            static_cast<float>(amplitude(n) * std::sin(2.0 * std::numbers::pi * 440.0 * n / 48000.0 + 0.1)));
    };
}

std::shared_ptr<NoiseGatePedal> gate() { return std::dynamic_pointer_cast<NoiseGatePedal>(PedalRegistry::makePedal("Noise Gate")); }

/// The 60 dB factor per sample of a lag time.
double lagFactor(double seconds) { return std::exp(std::log(0.001) / (seconds * 48000.0)); }

TEST(NoiseGatePedalTest, ASineOfPointOneOpensTheGateAndPassesUnchanged) {
    const std::vector<double> out = playPedal(gate(), sine440([](std::int64_t) { return 0.1; }), 40);
    // 44 whole periods at the end.
    EXPECT_NEAR(dB(amplitudeAt(out, 440.0, out.size() - 4800, 4800) / 0.1), 0.0, 0.1);
}

// The RMS of a 0.05 sine, about 0.035, never reaches 0.04: the gate stays
// shut from the start, its wet signal exact zeros and the pedal's output only
// the mix's 1e-17 of dry.
TEST(NoiseGatePedalTest, ASineOfPointZeroFiveKeepsTheGateShut) {
    const auto input = sine440([](std::int64_t) { return 0.05; });
    const std::vector<double> out = playPedal(gate(), input, 40);
    for (std::size_t n = 0; n < out.size(); ++n) ASSERT_LE(std::fabs(out[n]), 1e-15) << n;

    auto source = std::make_shared<TestSource>(1, [&input](int, std::int64_t n) { return input(n); });
    source->running = true;
    auto pedal = gate();
    const std::vector<double> wet = renderWet(*pedal, source, 40);
    for (std::size_t n = 0; n < wet.size(); ++n) ASSERT_EQ(wet[n], 0.0) << n;
}

// The amplitude ramps from 0 to 0.1 over 2 s and back. The detector's level,
// rebuilt from the same samples by the pedal's own detector, first exceeds
// twice the threshold at one sample and first falls below the threshold at a
// later one: the output is the input times exactly the gain a gate that
// opened and closed there, and nowhere else, gives.
TEST(NoiseGatePedalTest, OpensAboveTwiceTheThresholdAndClosesBelowItAndNeverInBetween) {
    constexpr std::int64_t frames = 4 * 48000 + 48000;
    const auto input = sine440([](std::int64_t n) {
        const double t = static_cast<double>(n) / 48000.0;
        return t < 2.0 ? 0.05 * t : (t < 4.0 ? 0.05 * (4.0 - t) : 0.0);
    });
    auto pedal = gate();
    const std::vector<double> out = playPedal(pedal, input, static_cast<int>(frames / block));

    auto source = std::make_shared<TestSource>(1, [&input](int, std::int64_t n) { return input(n); });
    source->running = true;
    GeneratorHarness h;
    const brellin::ValidGeneratorInput detector = pedal->detectedLevel(source);
    std::vector<double> level;
    while (level.size() < out.size()) {
        const auto pulled = h.pull(detector, {.busOffset = 0, .length = static_cast<int>(block)});
        level.insert(level.end(), pulled.channel(0).begin(), pulled.channel(0).end());
    }

    const auto opens = std::find_if(level.begin(), level.end(), [](double d) { return d > 0.04; });
    ASSERT_NE(opens, level.end());
    const auto closes = std::find_if(opens, level.end(), [](double d) { return d < 0.02; });
    ASSERT_NE(closes, level.end());
    const std::size_t open = static_cast<std::size_t>(opens - level.begin());
    const std::size_t close = static_cast<std::size_t>(closes - level.begin());
    EXPECT_NEAR(static_cast<double>(open) / 48000.0, 0.04 * std::sqrt(2.0) / 0.05, 0.05) << "seconds";
    EXPECT_NEAR(static_cast<double>(close) / 48000.0, 4.0 - 0.02 * std::sqrt(2.0) / 0.05, 0.05) << "seconds";

    const double up = lagFactor(0.005);
    const double down = lagFactor(0.08);
    double gain = 0.0;
    for (std::size_t n = 0; n < out.size(); ++n) {
        const double target = n >= open && n < close ? 1.0 : 0.0;
        const double c = gain <= target ? up : down;
        gain = (1.0 - c) * target + c * gain;
        ASSERT_NEAR(out[n], input(static_cast<std::int64_t>(n)) * gain, 1e-6 * std::fabs(input(n)) + 1e-12)
            << "sample " << n << ", open at " << open << ", closed at " << close;
    }
}

TEST(NoiseGatePedalTest, FloorOneHalfAttenuatesTheShutGateBySixDecibels) {
    auto pedal = gate();
    setControl(*pedal, "Floor", 0.5);
    const std::vector<double> out = playPedal(pedal, sine440([](std::int64_t) { return 0.01; }), 20);
    EXPECT_NEAR(dB(amplitudeAt(out, 440.0, out.size() - 4800, 4800) / 0.01), -6.02, 0.01);
}

// Loud (0.3) for a second, then quiet (0.005, RMS below the threshold): the
// gain, output over input, takes the Attack time to come within 60 dB of 1
// and the Release time to fall 60 dB, both within a block.
TEST(NoiseGatePedalTest, TheGainRisesOverTheAttackAndFallsOverTheReleaseTime) {
    constexpr double attack = 0.03;
    constexpr double release = 0.3;
    constexpr std::int64_t quiet = 48000;
    const auto input = sine440([](std::int64_t n) { return n < quiet ? 0.3 : 0.005; });
    auto pedal = gate();
    setControl(*pedal, "Attack", attack);
    setControl(*pedal, "Release", release);
    const std::vector<double> out = playPedal(pedal, input, 200);
    const auto gain = [&](std::size_t n) { return out[n] / input(static_cast<std::int64_t>(n)); };

    std::size_t open = 0;
    while (open < out.size() && !(gain(open) > 1e-6)) ++open;
    std::size_t risen = open;
    while (risen < out.size() && !(gain(risen) >= 0.999)) ++risen;
    std::size_t close = quiet;
    while (close < out.size() && gain(close) >= 1.0 - 1e-6) ++close;
    std::size_t fallen = close;
    while (fallen < out.size() && gain(fallen) > 0.001) ++fallen;
    ASSERT_LT(fallen, out.size());
    EXPECT_NEAR(static_cast<double>(risen - open), attack * 48000.0, block);
    EXPECT_NEAR(static_cast<double>(fallen - close), release * 48000.0, block);
}

// A steady 0.05 sine: its peak envelope (about 0.048) opens the gate, its
// RMS (about 0.035) does not. The switch is read when the graph is built: a
// change takes a board rebuild, and switching back restores the first.
TEST(NoiseGatePedalTest, TheDetectorSwitchChoosesPeakOrRmsThroughARebuild) {
    const auto input = sine440([](std::int64_t) { return 0.05; });
    const auto heard = [](const std::vector<float>& out) {
        double loudest = 0.0;
        for (std::size_t n = out.size() / 2; n < out.size(); ++n) loudest = std::max(loudest, double(std::fabs(out[n])));
        return loudest > 0.04;
    };
    auto pedal = gate();
    setControl(*pedal, "Detector", 0.0);
    BoardRig rig;
    rig.board().add(pedal);
    rig.setInput(input);
    EXPECT_TRUE(heard(rig.renderGuarded(20, {pedal->outputBus()})[0])) << "Peak";
    for (const double detector : {1.0, 0.0, 0.7, 3.0}) {
        SCOPED_TRACE(detector);
        setControl(*pedal, "Detector", detector);
        rig.rebuild([&pedal](PedalBoard& board) { board.add(pedal); });
        rig.setInput(input);
        EXPECT_EQ(heard(rig.renderGuarded(20, {pedal->outputBus()})[0]), detector < 1.0);
    }
}

}  // namespace
}  // namespace fuzzmoor::test
