// The live-input granulator and the grain pool under it: where a grain
// starts reading, what it plays through its window and pan, the full pool
// and the draws every attempt makes, window swaps and tables of any size,
// the three ring reads, values that are not finite, and its pulls.
#include "BrellinSynth/Generators/Grains/InputGrain.h"

#include "BrellinSynth/Buffers/SharedTables.h"
#include "BrellinSynth/Random/BrellinRandom.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/SignalRender.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
const double centre = std::cos(std::numbers::pi / 4.0);

FUZZMOOR_CONFORMANCE_ROW(InputGrain) {
    ConformanceRow row;
    row.name = "InputGrain (generator input)";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<InputGrain>(InputGrain::Parameters{.input = TestSource::sine({.frequency = 441.0}),
                                                                   .position = 0.01,
                                                                   .positionSpread = 0.005,
                                                                   .duration = 0.004,
                                                                   .pan = 0.3,
                                                                   .pitchRatio = 1.5,
                                                                   .pitchDispersion = 0.1,
                                                                   .density = 2000.0,
                                                                   .captureLength = 4800,
                                                                   .seed = 7,
                                                                   .mul = 0.5,
                                                                   .add = 0.25});
    };
    row.rateClass = RateClass::audio;
    row.outputChannels = 2;
    return row;
}

FUZZMOOR_CONFORMANCE_ROW(InputGrainConstantInput) {
    ConformanceRow row;
    row.name = "InputGrain (constant input)";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<InputGrain>(
            InputGrain::Parameters{.input = 0.3, .duration = 0.002, .density = 3000.0, .captureLength = 1000, .seed = 7});
    };
    row.rateClass = RateClass::audio;
    row.outputChannels = 2;
    return row;
}

std::shared_ptr<InputGrain> grains(const InputGrain::Parameters& p) { return std::make_shared<InputGrain>(p); }

/// `samples` of both channels, pulled `block` at a time (the last block cut short).
Channels render(GeneratorHarness& h, const std::shared_ptr<Generator>& g, int samples, int block = 512) {
    Channels out(2);
    for (int done = 0; done < samples; done += block) {
        const auto pulled = h.pull(g, GeneratorHarness::Segment{.length = std::min(block, samples - done)});
        for (int c = 0; c < 2; ++c)
            out[static_cast<std::size_t>(c)].insert(out[static_cast<std::size_t>(c)].end(), pulled.channel(c).begin(),
                                                    pulled.channel(c).end());
    }
    return out;
}

/// x[n] = n + 1 over the whole run: what a grain reads tells where it reads.
std::shared_ptr<TestSource> counting() {
    auto s = TestSource::line({1.0}, 1.0);
    s->running = true;
    return s;
}

/// A mono table holding `values`.
std::shared_ptr<BrellinBuffer> table(const std::vector<double>& values) {
    auto t = std::make_shared<BrellinBuffer>(static_cast<std::int64_t>(values.size()), 1);
    t->setRangeValues(values, 0);
    return t;
}

std::shared_ptr<BrellinBuffer> ramp(int size) {
    std::vector<double> values(static_cast<std::size_t>(size));
    for (int j = 0; j < size; ++j) values[static_cast<std::size_t>(j)] = j;
    return table(values);
}

/// The engine's Hann table at `position`, read between its entries.
double hannAt(GeneratorHarness& h, double position) {
    const BrellinBuffer& hann = *h.engine().sharedTables().hanningTable();
    const auto i = static_cast<std::int64_t>(position);
    const double a = hann[i & (hann.count() - 1)];
    const double b = hann[(i + 1) & (hann.count() - 1)];
    return a + (b - a) * (position - static_cast<double>(i));
}

// ---- What a grain plays ------------------------------------------------------------

// One grain at a time (the density puts the next one a second on), reading
// the sample just written at rate 1: the input itself, shaped by the Hann
// window and sent to both sides at cos(pi/4).
TEST(InputGrainTest, AtPositionZeroAndRateOneAGrainIsTheLiveInputThroughItsWindow) {
    GeneratorHarness h;
    auto in = TestSource::sine({.frequency = 441.0, .amplitude = 0.8});
    in->running = true;
    const auto g = grains({.input = in, .duration = 0.05, .density = 1.0, .captureLength = 48000, .seed = 3});
    const Channels out = render(h, g, 3000);
    const double step = 32768.0 / 2400.0;
    for (std::size_t n = 0; n < out[0].size(); ++n) {
        const double expected = n < 2400 ? hannAt(h, static_cast<double>(n) * step) * in->at(0, static_cast<std::int64_t>(n)) * centre : 0.0;
        ASSERT_NEAR(out[0][n], expected, 1e-12) << n;
        ASSERT_NEAR(out[1][n], expected, 1e-12) << n;
    }
}

// A flat window shows the source itself: position 1 reads 999 frames behind
// the write head of a 1000-frame ring, the frame written 998 samples before
// the one just written; position 0 reads that one.
TEST(InputGrainTest, PositionOneStartsTheCaptureLengthLessOneBehindTheWriteHead) {
    for (const double position : {0.0, 1.0}) {
        SCOPED_TRACE(testing::Message() << "position " << position);
        GeneratorHarness h;
        // Grains of 48 samples every 1500: the second starts at sample 1500, the ring full.
        const auto g = grains({.input = counting(), .position = position, .duration = 0.001, .density = 32.0,
                               .window = table({1.0, 1.0, 1.0, 1.0}), .captureLength = 1000, .seed = 3});
        const Channels out = render(h, g, 1548);
        const double back = position == 0.0 ? 0.0 : 998.0;
        for (int n = 1500; n < 1548; ++n) ASSERT_NEAR(out[0][static_cast<std::size_t>(n)], (n + 1 - back) * centre, 1e-9) << n;
    }
}

TEST(InputGrainTest, PanOneSendsEverythingToChannelOneAndMinusOneToChannelZero) {
    for (const double pan : {1.0, -1.0}) {
        SCOPED_TRACE(testing::Message() << "pan " << pan);
        GeneratorHarness h;
        const auto g = grains({.input = runningNoise(), .duration = 0.01, .pan = pan, .density = 300.0, .captureLength = 4800, .seed = 3});
        const Channels out = render(h, g, 2048);
        const std::vector<double>& heard = out[pan > 0.0 ? 1 : 0];
        const std::vector<double>& silent = out[pan > 0.0 ? 0 : 1];
        double loudest = 0.0;
        for (std::size_t n = 0; n < heard.size(); ++n) {
            loudest = std::max(loudest, std::abs(heard[n]));
            ASSERT_LE(std::abs(silent[n]), 1e-15 * std::abs(heard[n])) << n;
        }
        EXPECT_GT(loudest, 0.1);
    }
}

// The ring's three reads at whole positions: the sample itself, whatever the
// interpolation. At half positions none and linear part.
TEST(InputGrainTest, NoneLinearAndCubicReadsAgreeOnARampAtWholePositions) {
    auto play = [](TableInterpolation interpolation, double rate) {
        GeneratorHarness h;
        // Delay 0.5 x 2000 = 1000 frames: whole positions at rate 1. One
        // grain of 1920 samples at a time.
        return render(h, grains({.input = counting(), .position = 0.5, .duration = 0.04, .pitchRatio = rate, .density = 20.0,
                                 .window = table({1.0, 1.0}), .captureLength = 2001, .interpolation = interpolation, .seed = 3}),
                      2400)[0];
    };
    const std::vector<double> linear = play(TableInterpolation::linear, 1.0);
    EXPECT_EQ(play(TableInterpolation::none, 1.0), linear);
    EXPECT_EQ(play(TableInterpolation::cubic, 1.0), linear);
    // Once the ring holds them, the ramp's samples 1000 frames behind the
    // write head: 999 before the one just written.
    for (int n = 1000; n < 1920; ++n) ASSERT_NEAR(linear[static_cast<std::size_t>(n)], (n + 1 - 999) * centre, 1e-9) << n;
    EXPECT_NE(play(TableInterpolation::none, 1.5), play(TableInterpolation::linear, 1.5));
}

TEST(InputGrainDeathTest, ACaptureBelowFourOrAWindowOfTwoChannelsStopsTheProgram) {
    EXPECT_DEATH(grains({.input = 0.0, .captureLength = 3}), "at least 4");
    EXPECT_DEATH(grains({.input = 0.0, .window = std::make_shared<BrellinBuffer>(16, 2)}), "mono");
}

// ---- The pool and the scheduler ---------------------------------------------------

// A start attempted every sample, grains of 4800: the first 64 start on
// samples 0 ... 63, and no later attempt starts one or cuts one short until
// the first ends in its 4800th sample.
TEST(GrainPoolTest, AGrainDueWhileSixtyFourSoundIsNotStartedAndNoneIsCut) {
    GeneratorHarness h;
    const auto g = grains({.input = runningNoise(), .duration = 0.1, .density = 48000.0, .captureLength = 48000, .seed = 3});
    render(h, g, 64);
    EXPECT_EQ(g->pool().activeCount(), 64);
    render(h, g, 4799 - 64);
    ASSERT_EQ(g->pool().activeCount(), 64);
    std::vector<std::int64_t> remaining;
    for (int j = 0; j < 64; ++j) remaining.push_back(g->pool().activeGrain(j).remaining);
    std::sort(remaining.begin(), remaining.end());
    for (int k = 0; k < 64; ++k) EXPECT_EQ(remaining[static_cast<std::size_t>(k)], k + 1) << "the grain from sample " << k;
    render(h, g, 1);
    EXPECT_EQ(g->pool().activeCount(), 63);
    // The next attempt starts one; the grain from sample 1 ends in the same sample.
    render(h, g, 1);
    ASSERT_EQ(g->pool().activeCount(), 63);
    bool started = false;
    for (int j = 0; j < 63; ++j) started = started || g->pool().activeGrain(j).remaining == 4799;
    EXPECT_TRUE(started) << "the attempt after the first grain ended starts one";
}

// The draws pinned to the seeded sequence: position, rate dispersion and rate
// spread on every attempt, the pan only for a grain that starts.
TEST(GrainPoolTest, EveryAttemptDrawsThreeValuesAndAStartedGrainAFourthInOrder) {
    constexpr std::uint64_t seed = 0x51f15e;
    GeneratorHarness h;
    const auto g = grains({.input = runningNoise(), .position = 0.5, .positionSpread = 0.2, .duration = 0.1, .pitchRatio = 1.25,
                           .pitchDispersion = 0.1, .density = 48000.0, .captureLength = 1000, .seed = seed});
    g->setRateSpread(0.05);
    g->setPanSpread(0.5);
    render(h, g, 1);
    BrellinRandom draws(seed);
    const double u1 = draws.unit();
    const double u2 = draws.unit();
    const double u3 = draws.unit();
    const double u4 = draws.unit();
    const GrainState& first = g->pool().activeGrain(0);
    // Written at frame 0: the write head stands at 1 when the grain starts.
    const double delay = (0.5 + 0.2 * (2.0 * u1 - 1.0)) * 999.0;
    EXPECT_NEAR(first.phase, 1.0 - delay + 1000.0 + first.phaseInc, 1e-9);
    EXPECT_EQ(first.phaseInc, 1.25 + 0.1 * (2.0 * u2 - 1.0) + 0.05 * (2.0 * u3 - 1.0));
    const double theta = (0.5 * (2.0 * u4 - 1.0) + 1.0) * std::numbers::pi / 4.0;
    EXPECT_EQ(first.panGainL, std::cos(theta));
    EXPECT_EQ(first.panGainR, std::sin(theta));
    EXPECT_EQ(g->rngState(), draws.state());

    // 100 attempts: 64 started (four draws each), 36 into a full pool (three).
    render(h, g, 99);
    for (int d = 0; d < 63 * 4 + 36 * 3; ++d) draws.unit();
    EXPECT_EQ(g->rngState(), draws.state());
}

// At 1 kHz the shortest grain is one sample long: it plays the window's
// entry 0 once, which the shared Hann table holds as 0.
TEST(GrainPoolTest, AGrainOfOneSampleContributesTheWindowsFirstEntry) {
    for (const bool hann : {false, true}) {
        SCOPED_TRACE(hann ? "shared Hann" : "own window");
        GeneratorHarness h({.sampleRate = 1000.0});
        const auto g = grains({.input = 1.0, .duration = 0.0, .density = 1.0,
                               .window = hann ? nullptr : table({0.7, 1.0, 1.0}), .captureLength = 100, .seed = 3});
        const Channels out = render(h, g, 3);
        EXPECT_EQ(out[0], (std::vector<double>{hann ? 0.0 : 0.7 * centre, 0.0, 0.0}));
        EXPECT_EQ(g->pool().activeCount(), 0);
    }
}

// A grain of 4800 sweeps the Hann table (32768 entries) in its first block;
// a ramp of 1000 entries swapped in between blocks is read from the next
// block on: its first entry wraps (modulo), its second holds at 999.
TEST(GrainPoolTest, ASwappedWindowPlaysFromTheNextBlockAndOneOfAnySizeWrapsItsFirstEntryAndHoldsItsSecond) {
    GeneratorHarness h;
    const auto g = grains({.input = 1.0, .duration = 0.1, .density = 0.5, .captureLength = 4800, .seed = 3});
    const double step = 32768.0 / 4800.0;
    const Channels before = render(h, g, 512);
    for (int n = 1; n < 512; ++n)
        ASSERT_NEAR(before[0][static_cast<std::size_t>(n)], hannAt(h, n * step) * centre, 1e-12) << n;
    ASSERT_TRUE(g->swapWindow(ramp(1000), h.engine()));
    const Channels after = render(h, g, 512);
    for (int n = 512; n < 1024; ++n) {
        const double position = n * step;
        const auto i = static_cast<std::int64_t>(position);
        const double a = static_cast<double>(i % 1000);
        const double b = static_cast<double>(std::min<std::int64_t>(i + 1, 999));
        // The grain's position is a running sum: within 1e-7 of the product.
        ASSERT_NEAR(after[0][static_cast<std::size_t>(n - 512)], (a + (b - a) * (position - i)) * centre, 1e-7) << n;
    }
    // No window: back to the shared Hann table at the next block.
    ASSERT_TRUE(g->swapWindow(nullptr, h.engine()));
    const Channels back = render(h, g, 512);
    EXPECT_NEAR(back[0][100], hannAt(h, 1124 * step) * centre, 1e-12);
    EXPECT_EQ(g->pool().currentWindow(), nullptr);
}

// ---- Values that are not finite ------------------------------------------------------

struct NonFiniteCase {
    const char* name;
    InputGrain::Parameters odd;
    InputGrain::Parameters same;
};

InputGrain::Parameters cloud() {
    return {.input = runningNoise(), .position = 0.3, .positionSpread = 0.1, .duration = 0.01, .pan = 0.2,
            .pitchRatio = 1.5, .pitchDispersion = 0.05, .density = 400.0, .captureLength = 4800, .seed = 9};
}

InputGrain::Parameters with(auto change) {
    InputGrain::Parameters p = cloud();
    change(p);
    return p;
}

// Each plays exactly as the value it stands for, and every sample is a number.
TEST(InputGrainTest, DurationsPositionsRatesDispersionsAndPansThatAreNotFinitePlayAsTheirStandIns) {
    const NonFiniteCase cases[] = {
        {"duration NaN", with([](auto& p) { p.duration = nan; }), with([](auto& p) { p.duration = 0.001; })},
        {"duration -inf", with([](auto& p) { p.duration = -inf; }), with([](auto& p) { p.duration = 0.001; })},
        {"duration inf", with([](auto& p) { p.duration = inf; }), with([](auto& p) { p.duration = 0.1; })},
        {"duration 1e300", with([](auto& p) { p.duration = 1e300; }), with([](auto& p) { p.duration = 0.1; })},
        {"position NaN", with([](auto& p) { p.position = nan; }), with([](auto& p) { p.position = 0.0; })},
        {"position inf", with([](auto& p) { p.position = inf; }), with([](auto& p) { p.position = 1.0; })},
        {"position -inf", with([](auto& p) { p.position = -inf; }), with([](auto& p) { p.position = 0.0; })},
        {"ratio NaN", with([](auto& p) { p.pitchRatio = nan; }), with([](auto& p) { p.pitchRatio = 1.0; })},
        {"ratio inf", with([](auto& p) { p.pitchRatio = inf; }), with([](auto& p) { p.pitchRatio = 1.0; })},
        {"ratio -inf", with([](auto& p) { p.pitchRatio = -inf; }), with([](auto& p) { p.pitchRatio = 1.0; })},
        {"dispersion NaN", with([](auto& p) { p.pitchDispersion = nan; }), with([](auto& p) { p.pitchDispersion = 0.0; })},
        {"dispersion inf", with([](auto& p) { p.pitchDispersion = inf; }), with([](auto& p) { p.pitchDispersion = 0.0; })},
        {"dispersion -inf", with([](auto& p) { p.pitchDispersion = -inf; }), with([](auto& p) { p.pitchDispersion = 0.0; })},
        {"pan NaN", with([](auto& p) { p.pan = nan; }), with([](auto& p) { p.pan = 0.0; })},
        {"pan inf", with([](auto& p) { p.pan = inf; }), with([](auto& p) { p.pan = 1.0; })},
        {"pan -inf", with([](auto& p) { p.pan = -inf; }), with([](auto& p) { p.pan = -1.0; })},
        {"spread NaN", with([](auto& p) { p.positionSpread = nan; }), with([](auto& p) { p.positionSpread = 0.0; })},
    };
    auto play = [](const InputGrain::Parameters& p, double rateSpread, double panSpread) {
        GeneratorHarness h;
        const auto g = grains(p);
        g->setRateSpread(rateSpread);
        g->setPanSpread(panSpread);
        Channels out = render(h, g, 9600);
        for (int j = 0; j < g->pool().activeCount(); ++j) {
            EXPECT_GE(g->pool().activeGrain(j).phase, 0.0);
            EXPECT_LT(g->pool().activeGrain(j).phase, 4800.0);
        }
        return out;
    };
    for (const NonFiniteCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Channels out = play(c.odd, 0.0, 0.0);
        for (const auto& channel : out)
            for (const double v : channel) ASSERT_TRUE(std::isfinite(v));
        EXPECT_EQ(out, play(c.same, 0.0, 0.0));
    }
    for (const double odd : {nan, inf, -inf}) {
        SCOPED_TRACE(testing::Message() << "spreads " << odd);
        EXPECT_EQ(play(cloud(), odd, odd), play(cloud(), 0.0, 0.0));
    }
    // A finite rate beyond the ring plays as the ring's length, and stays in it.
    EXPECT_EQ(play(with([](auto& p) { p.pitchRatio = 1e300, p.pitchDispersion = 0.0; }), 0.0, 0.0),
              play(with([](auto& p) { p.pitchRatio = 4799.0, p.pitchDispersion = 0.0; }), 0.0, 0.0));
}

// ---- Pulls ---------------------------------------------------------------------------
// Pulled whole or in pieces it gives the same bits: a row of the table in
// tests/BrellinSynth/EndToEnd/BoardGeneratorTests.cpp.

TEST(InputGrainTest, PullsAllocateNothing) {
    GeneratorHarness h;
    const std::vector<std::shared_ptr<Generator>> roots = {
        grains({.input = runningNoise(), .positionSpread = 0.2, .duration = 0.02, .pitchRatio = 0.7,
                .pitchDispersion = 0.2, .density = 3000.0, .captureLength = 9000, .seed = 11}),
        grains({.input = 0.2, .duration = TestSource::sine({.frequency = 3.0}), .density = 500.0, .window = ramp(1000),
                .captureLength = 5000, .interpolation = TableInterpolation::cubic, .seed = 12})};
    const auto segments = GeneratorHarness::variedSegments();
    AllocationGuard guard;
    for (int round = 0; round < 20; ++round) h.pullRoots(roots, segments);
}

}  // namespace
}  // namespace fuzzmoor::test
