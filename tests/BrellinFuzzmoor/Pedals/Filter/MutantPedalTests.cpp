// The Mutant pedal: where its filter rests and how far a loud pluck opens it,
// tracked in 20 ms windows on the board rig; switches that act while a note
// plays without a cold filter's transient; switch values outside their
// options rounded and limited by the selectors.
#include "BrellinFuzzmoor/Pedals/Filter/MutantPedal.h"
#include "BrellinSynth/AudioFiles/WavFileReader.h"
#include "tests/BrellinFuzzmoor/Pedals/Filter/FilterResponse.h"
#include "tests/BrellinFuzzmoor/Support/BoardFixtures.h"
#include "tests/BrellinFuzzmoor/Support/BoardRig.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

namespace fuzzmoor::test {
namespace {

constexpr int block = BoardRig::blockSize;
constexpr int msFrames = 48;
constexpr int window20ms = 20 * msFrames;

/// The fixture's first pluck (its first third of a second), scaled to peak
/// at 2 (+6 dBFS), as a boost in front of the pedal delivers it: at full
/// scale the default Sensitivity only takes the corner to about 940 Hz, and
/// not before 50 ms.
const std::vector<float>& loudPluck() {
    static const std::vector<float> pluck = [] {
        TempFolder folder;
        brellin::WavFileReader reader(renderPluckedString(folder, {.frames = 16'000, .chain = {}}));
        std::vector<float> samples = reader.read(reader.frameCount());
        float peak = 0.0f;
        for (float v : samples) peak = std::max(peak, std::fabs(v));
        for (float& v : samples) v *= 2.0f / peak;
        return samples;
    }();
    return pluck;
}

/// A second of a -60 dBFS noise probe, the pluck on top of it, then 1.7 s
/// of the probe in all, through the pedal alone on a board: input and the
/// board's output bus.
struct Played {
    static constexpr std::size_t pluckAt = 94 * block;  // about a second in
    std::vector<float> in;
    std::vector<float> out;
};

Played playPluck(const std::shared_ptr<MutantPedal>& mutant) {
    constexpr int blocks = 94 + 160;
    Played played;
    played.in = whiteNoise(static_cast<std::size_t>(blocks) * block, 1e-3);
    const std::vector<float>& pluck = loudPluck();
    for (std::size_t n = 0; n < pluck.size(); ++n) played.in[Played::pluckAt + n] += pluck[n];
    BoardRig rig;
    rig.board().add(mutant);
    rig.setInput(played.in);
    played.out = rig.render(blocks, {static_cast<int>(rig.board().outputBus().index)})[0];
    return played;
}

/// The filter's peak over `averages` 20 ms windows from `start`: powers
/// summed within 50 Hz (a tenth of the frequency above 500 Hz) so that one
/// window gives a steady reading.
double peakOver(const Played& p, std::size_t start, int averages) {
    return resonance(p.in, p.out,
                     {.start = start, .length = window20ms, .fftSize = 8192, .averages = averages, .lowestHz = 40.0,
                      .highestHz = 8000.0, .smoothingHz = 50.0})
        .frequency;
}

/// Where the filter rests, from long frames of the probe before the pluck.
double restingPeak(const Played& p) {
    return resonance(p.in, p.out, {.start = 20 * block, .length = 8192, .fftSize = 8192, .averages = 4,
                                   .lowestHz = 40.0, .highestHz = 8000.0})
        .frequency;
}

struct SweepCase {
    const char* name;
    double direction;
    /// Hz: the corner at rest, and the one a loud note drives it towards.
    double rest;
    double driven;
};

void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.name; }

class MutantSweepTest : public testing::TestWithParam<SweepCase> {};

// Band-pass, Lo, Sweep 20: up rests at 120 Hz and opens towards 2400 Hz,
// down rests at 2400 Hz and closes towards 120 Hz. A 20 ms window starting
// within the first 30 ms of the pluck is past 1000 Hz on the way; within
// 1.5 s the filter is back near its rest (the windows of the half second
// before, averaged).
TEST_P(MutantSweepTest, ALoudPluckDrivesTheCornerAcrossAndTheReleaseBringsItBack) {
    const SweepCase& c = GetParam();
    auto mutant = std::make_shared<MutantPedal>(0, 0);
    mutant->direction.set(c.direction);
    const Played played = playPluck(mutant);
    const Resonance rest = bandpassPeak(c.rest, 4.0);
    EXPECT_NEAR(restingPeak(played), rest.frequency, 0.03 * rest.frequency);

    const auto crossed = [&c](double hz) { return c.driven > c.rest ? hz > 1000.0 : hz < 1000.0; };
    bool crossedEarly = false;
    for (int startMs = 0; startMs <= 30; startMs += 10)
        crossedEarly |= crossed(peakOver(played, Played::pluckAt + startMs * msFrames, 1));
    EXPECT_TRUE(crossedEarly);
    const double back = peakOver(played, Played::pluckAt + 1000 * msFrames, 25);
    if (c.driven > c.rest) {
        EXPECT_LT(back, 200.0);
    } else {
        EXPECT_GT(back, 2000.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Directions, MutantSweepTest,
                         testing::Values(SweepCase{"Up", 1.0, 120.0, 2400.0}, SweepCase{"Down", 0.0, 2400.0, 120.0}),
                         [](const testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.name); });

/// A plucked-like note that runs on across pulls.
std::shared_ptr<TestSource> note() {
    auto source = std::make_shared<TestSource>(1, [](int, std::int64_t i) {
        const double t = static_cast<double>(i);
        return 0.8 * std::exp(-t / 20'000.0) * (std::sin(0.011 * t) + 0.5 * std::sin(0.037 * t));
    });
    source->running = true;
    return source;
}

/// `blocks` blocks of each pedal's wet signal on one shared input, pulled in
/// the same segments; `beforeBlock` runs before each.
std::vector<std::vector<double>> wetSide(const std::vector<MutantPedal*>& pedals, int blocks,
                                         const std::function<void(int)>& beforeBlock) {
    GeneratorHarness h;
    const brellin::ValidGeneratorInput dry = note();
    std::vector<brellin::ValidGeneratorInput> wets;
    for (MutantPedal* pedal : pedals) wets.push_back(pedal->effect(dry));
    std::vector<std::vector<double>> out(pedals.size());
    for (int b = 0; b < blocks; ++b) {
        beforeBlock(b);
        h.beginSegment({.busOffset = 0, .length = block});
        for (std::size_t p = 0; p < wets.size(); ++p) {
            const brellin::BlockResult pulled = wets[p].calculatedSamples(h.graph(), block);
            out[p].insert(out[p].end(), pulled.channel(0), pulled.channel(0) + block);
        }
    }
    return out;
}

// Mode and Direction move during a note: in the block they change, each
// sample is one of the two filters' (the node glides across the selector's
// threshold); from the next block on, the pedal plays exactly what a pedal
// set that way all along plays. The filter it lands on was never cold.
TEST(MutantPedalTest, SwitchingDuringANoteLandsOnAFilterThatRanAllAlong) {
    constexpr int switchAt = 6;
    MutantPedal switched(0, 0);
    MutantPedal before(0, 0);  // band-pass, up all along
    MutantPedal after(0, 0);   // low-pass, down all along
    after.mode.set(0.0);
    after.direction.set(0.0);
    const auto out = wetSide({&switched, &before, &after}, 12, [&](int b) {
        if (b != switchAt) return;
        switched.mode.set(0.0);
        switched.direction.set(0.0);
    });
    const std::size_t change = static_cast<std::size_t>(switchAt) * block;
    for (std::size_t n = block; n < change; ++n) ASSERT_EQ(out[0][n], out[1][n]) << "frame " << n;
    for (std::size_t n = change; n < change + block; ++n)
        ASSERT_TRUE(out[0][n] == out[1][n] || out[0][n] == out[2][n]) << "frame " << n;
    for (std::size_t n = change + block; n < out[0].size(); ++n) ASSERT_EQ(out[0][n], out[2][n]) << "frame " << n;
    EXPECT_NE(out[1][change + block], out[2][change + block]);
}

struct OutsideCase {
    double mode;
    double direction;
    /// The option values the selectors take them for.
    double asMode;
    double asDirection;
};

void PrintTo(const OutsideCase& c, std::ostream* os) { *os << "Mode " << c.mode << ", Direction " << c.direction; }

class MutantSwitchValueTest : public testing::TestWithParam<OutsideCase> {};

// Once the nodes have glided to their values (the first block), the pedal
// plays what the option it rounds to plays.
TEST_P(MutantSwitchValueTest, AValueOutsideTheOptionsIsRoundedAndLimited) {
    const OutsideCase& c = GetParam();
    MutantPedal outside(0, 0);
    MutantPedal option(0, 0);
    outside.mode.set(c.mode);
    outside.direction.set(c.direction);
    option.mode.set(c.asMode);
    option.direction.set(c.asDirection);
    const auto out = wetSide({&outside, &option}, 4, [](int) {});
    for (std::size_t n = block; n < out[0].size(); ++n) ASSERT_EQ(out[0][n], out[1][n]) << "frame " << n;
}

INSTANTIATE_TEST_SUITE_P(Values, MutantSwitchValueTest,
                         testing::Values(OutsideCase{2.7, -1.0, 2.0, 0.0}, OutsideCase{-3.0, 5.0, 0.0, 1.0},
                                         OutsideCase{0.49, 0.51, 0.0, 1.0}, OutsideCase{1.5, 1.0, 2.0, 1.0}));

}  // namespace
}  // namespace fuzzmoor::test
