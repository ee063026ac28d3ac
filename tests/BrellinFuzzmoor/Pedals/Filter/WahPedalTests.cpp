// The wah and the auto-wah on the board rig: where their band-pass resonates
// for a Position, for silence and for a loud input, read from white noise
// through the whole board.
#include "BrellinFuzzmoor/Pedals/Filter/AutoWahPedal.h"
#include "BrellinFuzzmoor/Pedals/Filter/WahPedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "tests/BrellinFuzzmoor/Pedals/Filter/FilterResponse.h"
#include "BrellinFuzzmoor/Pedals/Filter/VolumePedal.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "tests/BrellinFuzzmoor/Support/BoardRig.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <ostream>
#include <vector>

namespace fuzzmoor::test {
namespace {

constexpr int block = BoardRig::blockSize;
// Blocks for every lag and follower to settle before the noise is read.
constexpr int settleBlocks = 40;
const ResponseWindow window{.start = settleBlocks * block};
const int noiseBlocks = settleBlocks + (window.length * window.averages) / block;

/// White noise of `amplitude` through `pedal`, alone on a board at mix 1,
/// read on the board's output bus (before the board's master gain).
Resonance measure(const std::shared_ptr<Pedal>& pedal, double amplitude) {
    BoardRig rig;
    rig.board().add(pedal);
    const std::vector<float> noise = whiteNoise(static_cast<std::size_t>(noiseBlocks) * block, amplitude);
    rig.setInput(noise);
    const int tail = static_cast<int>(rig.board().outputBus().index);
    const std::vector<float> out = rig.render(noiseBlocks, {tail})[0];
    return resonance(noise, out, window);
}

struct PositionCase {
    double position;
    double centre;  ///< 400 x 5.5^position
    double peak;    ///< where the recursion's band-pass peaks for that centre
};

void PrintTo(const PositionCase& c, std::ostream* os) { *os << "Position " << c.position; }

class WahResonanceTest : public testing::TestWithParam<PositionCase> {};

TEST_P(WahResonanceTest, PeaksWhereTheBandPassOfTheMappedCentrePeaksWithAGainOfQ) {
    const PositionCase& c = GetParam();
    auto wah = std::make_shared<WahPedal>(0, 0);
    wah->position.set(c.position);
    const Resonance expected = bandpassPeak(c.centre, 3.0);
    ASSERT_NEAR(expected.frequency, c.peak, 0.1);
    const Resonance heard = measure(wah, 0.25);
    EXPECT_NEAR(heard.frequency, expected.frequency, 0.01 * expected.frequency);
    EXPECT_NEAR(20.0 * std::log10(heard.gain), 20.0 * std::log10(3.0), 0.1);
}

INSTANTIATE_TEST_SUITE_P(Table, WahResonanceTest,
                         testing::Values(PositionCase{0.0, 400.0, 401.8}, PositionCase{0.25, 612.6, 616.7},
                                         PositionCase{0.5, 938.1, 947.9}, PositionCase{0.75, 1436.6, 1460.1},
                                         PositionCase{1.0, 2200.0, 2256.5}));

struct AutoWahCase {
    const char* name;
    double amplitude;
    /// The centre the level holds the filter at: 200 Hz at rest, Range when loud.
    double centre;
};

void PrintTo(const AutoWahCase& c, std::ostream* os) { *os << c.name; }

class AutoWahResonanceTest : public testing::TestWithParam<AutoWahCase> {};

// A -60 dBFS probe scaled by Sensitivity 2 stays far below 1 and leaves the
// filter at rest; full-scale noise, whose followed level times 2 stays
// above 1, holds it at Range.
TEST_P(AutoWahResonanceTest, TheLevelHoldsTheFilterAtAnEndOfItsSweep) {
    const AutoWahCase& c = GetParam();
    const Resonance expected = bandpassPeak(c.centre, 3.0);
    const Resonance heard = measure(PedalRegistry::makePedal("Auto-Wah"), c.amplitude);
    EXPECT_NEAR(heard.frequency, expected.frequency, 0.01 * expected.frequency);
}

INSTANTIATE_TEST_SUITE_P(Table, AutoWahResonanceTest,
                         testing::Values(AutoWahCase{"Silence", 1e-3, 200.0}, AutoWahCase{"Loud", 1.0, 2400.0}),
                         [](const testing::TestParamInfo<AutoWahCase>& info) { return info.param.name; });

TEST(AutoWahTest, AtRangeTheBandPassPeaksAt2467Hz) {
    EXPECT_NEAR(bandpassPeak(2400.0, 3.0).frequency, 2467.6, 0.1);
}

// ---- Position ------------------------------------------------------------------

/// The wet signal of `pedal` on `dry` over three blocks, with Position at 0
/// for the first and at 1 from the second on.
std::vector<double> wetAcrossAStep(Pedal& pedal, brellin::UIParamNode& position, const brellin::ValidGeneratorInput& dry) {
    GeneratorHarness h;
    position.update(0.0);
    const brellin::ValidGeneratorInput wet = pedal.effect(dry);
    std::vector<double> out;
    for (int b = 0; b < 3; ++b) {
        if (b == 1) position.update(1.0);
        const auto pulled = h.pull(wet, {.busOffset = 0, .length = block});
        out.insert(out.end(), pulled.channel(0).begin(), pulled.channel(0).end());
    }
    return out;
}

/// 1 at frame `at` of the run, else 0.
std::shared_ptr<TestSource> impulseAt(std::int64_t at) { return TestSource::impulse({.position = at}); }

/// How far the smoothed Position has gone after each of the two blocks
/// following the step, read from the pedal's wet signal.
struct StepCase {
    const char* name;
    std::function<std::vector<double>()> stepDone;
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

std::vector<double> volumeStep() {
    VolumePedal volume(0, 0);
    const std::vector<double> wet = wetAcrossAStep(volume, *volume.position.node(), 1.0);
    return {wet[block], wet[2 * block]};
}

// From rest, an impulse makes the band-pass's first sample F itself: the
// centre follows from F, and the Position from the centre.
std::vector<double> wahStep() {
    std::vector<double> done;
    for (int k = 1; k <= 2; ++k) {
        WahPedal wah(0, 0);
        const std::vector<double> wet = wetAcrossAStep(wah, *wah.position.node(), impulseAt(k * block));
        const double centre = 48000.0 / std::numbers::pi * std::asin(0.5 * wet[k * block]);
        done.push_back(std::log(centre / 400.0) / std::log(5.5));
    }
    return done;
}

class PositionStepTest : public testing::TestWithParam<StepCase> {};

// The lag time is a 60 dB settling time over one step per 512-frame block:
// each block leaves 0.001^(512 / (0.02 x 48000)) of the way to go.
TEST_P(PositionStepTest, AStepIsNearlyDoneAfterOneBlockAndDoneAfterTwo) {
    const std::vector<double> done = GetParam().stepDone();
    const double left = std::pow(0.001, block / (0.02 * 48000.0));
    EXPECT_NEAR(done[0], 1.0 - left, 1e-9);
    EXPECT_NEAR(done[1], 1.0 - left * left, 1e-9);
    EXPECT_NEAR(done[0], 0.975, 0.0005);
    EXPECT_NEAR(done[1], 0.9994, 0.00005);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PositionStepTest,
                         testing::Values(StepCase{"Wah", wahStep}, StepCase{"Volume", volumeStep}),
                         [](const testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fuzzmoor::test
