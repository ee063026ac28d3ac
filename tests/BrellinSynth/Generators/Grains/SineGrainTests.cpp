// The synthesised grain clouds: where grains sound and how loud, a steady
// tone from half-overlapping grains, the table steps, the FM cloud against
// the sine cloud and its sidebands, when inputs reach grains, and their pulls.
#include "BrellinSynth/Generators/Grains/FMGrain.h"
#include "BrellinSynth/Generators/Grains/SineGrain.h"

#include "BrellinSynth/Random/BrellinRandom.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/SignalRender.h"
#include "tests/support/SpectrumPeaks.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

const double centre = std::cos(std::numbers::pi / 4.0);
constexpr double sr = 48000.0;

FUZZMOOR_CONFORMANCE_ROW(SineGrain) {
    ConformanceRow row;
    row.name = "SineGrain";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<SineGrain>(SineGrain::Parameters{
            .frequency = 700.0, .amp = 0.4, .duration = 0.003, .pan = -0.2, .density = 2000.0, .seed = 7, .mul = 0.5, .add = 0.25});
    };
    row.rateClass = RateClass::audio;
    row.outputChannels = 2;
    return row;
}

FUZZMOOR_CONFORMANCE_ROW(FMGrain) {
    ConformanceRow row;
    row.name = "FMGrain";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<FMGrain>(FMGrain::Parameters{.duration = 0.003, .pan = 0.3, .carrier = 700.0, .modulator = 230.0,
                                                             .index = 2.0, .amp = 0.4, .density = 2000.0, .seed = 7, .mul = 0.5,
                                                             .add = 0.25});
    };
    row.rateClass = RateClass::audio;
    row.outputChannels = 2;
    return row;
}

SineGrain::Parameters tone(double density) {
    return {.frequency = 1000.0, .amp = 0.5, .duration = 0.05, .pan = 0.0, .density = density, .seed = 1};
}

/// A flat window: what a grain reads shows through unshaped.
std::shared_ptr<BrellinBuffer> flat() {
    auto t = std::make_shared<BrellinBuffer>(4, 1);
    t->fill(1.0);
    return t;
}

double rms(const std::vector<double>& x, std::size_t from, std::size_t to) {
    double sum = 0.0;
    for (std::size_t n = from; n < to; ++n) sum += x[n] * x[n];
    return std::sqrt(sum / static_cast<double>(to - from));
}

// Density 10 and 50 ms grains: a 2400-sample grain every 4800 samples, and
// nothing between; each as loud as a Hann-shaped 1000 Hz sine of 0.5 at the
// centre.
TEST(SineGrainTest, GrainsSoundInTheirSpansOnlyAtTheLevelOfAHannShapedSine) {
    GeneratorHarness h;
    const Channels out = renderGuardedBlocks(h, std::make_shared<SineGrain>(tone(10.0)), 94);
    std::vector<double> expected(2400);
    for (int n = 0; n < 2400; ++n) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / 2400.0);
        expected[static_cast<std::size_t>(n)] = hann * 0.5 * centre * std::sin(2.0 * std::numbers::pi * 1000.0 * n / sr);
    }
    const double expectedRms = rms(expected, 0, 2400);
    for (int k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        const auto start = static_cast<std::size_t>(4800 * k);
        for (std::size_t n = start + 2400; n < start + 4800; ++n) {
            ASSERT_EQ(out[0][n], 0.0) << n;
            ASSERT_EQ(out[1][n], 0.0) << n;
        }
        EXPECT_NEAR(rms(out[0], start, start + 2400), expectedRms, 0.01 * expectedRms);
        EXPECT_NEAR(rms(out[1], start, start + 2400), expectedRms, 0.01 * expectedRms);
    }
}

// Density 40: grains of 2400 samples every 1200, 25 whole cycles apart, so
// two Hann windows at half overlap add to a steady sine.
TEST(SineGrainTest, HalfOverlappingGrainsAddToASteadySine) {
    GeneratorHarness h;
    const Channels out = renderGuardedBlocks(h, std::make_shared<SineGrain>(tone(40.0)), 40);
    const double amplitude = 0.5 * centre;
    for (std::size_t n = 1200; n < out[0].size(); ++n)
        ASSERT_NEAR(out[0][n], amplitude * std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(n) / sr), 0.01 * amplitude)
            << n;
}

// The step in table entries, the start at entry 0, and frequencies below 0.
TEST(SineGrainTest, AGrainStepsFrequencyTimesTheTableOverTheRateFromEntryZero) {
    struct Case {
        double hz;
        double step;
    };
    for (const Case c : {Case{440.0, 440.0 * 32768.0 / sr}, Case{-200.0, 0.0}, Case{std::nan(""), 0.0}}) {
        SCOPED_TRACE(c.hz);
        GeneratorHarness h;
        auto g = std::make_shared<SineGrain>(SineGrain::Parameters{.frequency = c.hz, .duration = 0.02, .density = 1.0, .seed = 1});
        const Channels out = renderGuardedBlocks(h, g, 1);
        ASSERT_EQ(g->pool().activeCount(), 1);
        EXPECT_EQ(g->pool().activeGrain(0).synthPhaseInc, c.step);
        EXPECT_NEAR(g->pool().activeGrain(0).synthPhase, std::fmod(512.0 * c.step, 32768.0), 1e-6);
        if (c.step == 0.0) {
            for (const double v : out[0]) ASSERT_EQ(v, 0.0);
        }
    }
}

// Read at every start attempt: the frequency of each grain is the value read
// when it started, and changing it later leaves sounding grains alone.
TEST(SineGrainTest, FrequencyAndAmplitudeAreFixedAtAGrainsStartAndDurationAndPanAtTheBlocks) {
    GeneratorHarness h;
    auto reads = std::make_shared<int>(0);
    auto pan = TestSource::constant(0.0);
    pan->scalar = -1.0;
    auto duration = TestSource::constant(0.0);
    duration->scalar = 0.02;
    auto g = std::make_shared<SineGrain>(SineGrain::Parameters{
        .frequency = Closure{[reads](const SynthGraph&, std::int64_t) { return 100.0 * ++*reads; }},
        .amp = Closure{[reads](const SynthGraph&, std::int64_t) { return 0.1 * *reads; }},
        .duration = duration,
        .pan = pan,
        .density = 480.0,
        .seed = 1});
    renderGuardedBlocks(h, g, 1);  // starts at 0, 100, ..., 500
    ASSERT_EQ(g->pool().activeCount(), 6);
    for (int j = 0; j < 6; ++j) {
        const GrainState& grain = g->pool().activeGrain(j);
        EXPECT_EQ(grain.synthPhaseInc, 100.0 * (j + 1) * 32768.0 / sr) << j;
        EXPECT_EQ(grain.amp, 0.1 * (j + 1)) << j;
        EXPECT_EQ(grain.remaining, 960 - (512 - 100 * j)) << j;
        EXPECT_EQ(grain.panGainR, std::sin(0.0)) << j;
    }
    pan->scalar = 1.0;
    duration->scalar = 0.01;
    renderGuardedBlocks(h, g, 1);  // starts at 600, ..., 1000
    const GrainState* newest = nullptr;
    for (int j = 0; j < g->pool().activeCount(); ++j)
        if (g->pool().activeGrain(j).synthPhaseInc == 1100.0 * 32768.0 / sr) newest = &g->pool().activeGrain(j);
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(newest->remaining, 480 - 24);
    EXPECT_EQ(newest->panGainL, std::cos(std::numbers::pi / 2.0));
}

// ---- FM ------------------------------------------------------------------------------

FMGrain::Parameters fm(double index, double modulator) {
    return {.duration = 0.05, .pan = 0.3, .carrier = 1000.0, .modulator = modulator, .index = index, .amp = 0.5, .density = 40.0, .seed = 1};
}

TEST(FMGrainTest, IndexZeroSoundsAsTheSineCloudBitForBit) {
    GeneratorHarness a;
    GeneratorHarness b;
    auto sine = std::make_shared<SineGrain>(
        SineGrain::Parameters{.frequency = 1000.0, .amp = 0.5, .duration = 0.05, .pan = 0.3, .density = 40.0, .seed = 1});
    auto fmCloud = std::make_shared<FMGrain>(fm(0.0, 317.0));
    sine->setPanSpread(0.7);
    fmCloud->setPanSpread(0.7);
    EXPECT_EQ(renderGuardedBlocks(a, fmCloud, 30), renderGuardedBlocks(b, sine, 30));
}

// Index 1 and a 200 Hz modulator: lines at 1000 and 1000 +- 200 Hz, about
// J1(1) / J0(1) (-5.3 dB) under the carrier, far above the 1100 Hz between.
TEST(FMGrainTest, IndexOneShowsSidebandsAtTheModulatorsDistance) {
    GeneratorHarness h;
    const Channels out = renderGuardedBlocks(h, std::make_shared<FMGrain>(fm(1.0, 200.0)), 140);
    const std::vector<double> power = hannPowerSpectrum(out[0], 2400, 1 << 16);
    const double binHz = sr / 65536.0;
    const double carrier = lineLevelDb(power, binHz, 1000.0);
    for (const double side : {800.0, 1200.0}) {
        SCOPED_TRACE(side);
        EXPECT_NEAR(lineLevelDb(power, binHz, side) - carrier, 20.0 * std::log10(0.4400505857 / 0.7651976866), 1.0);
    }
    EXPECT_LT(lineLevelDb(power, binHz, 1100.0), carrier - 40.0);
}

// Carrier 0 Hz and a flat window: the read is moved by index x sin(modulator)
// radians, 5215.19 entries a radian; the index acts as its magnitude, at most 1000.
TEST(FMGrainTest, TheIndexMovesTheCarrierReadByThatManyRadians) {
    struct Case {
        double index;
        double acting;
    };
    for (const Case c : {Case{1.0, 1.0}, Case{-3.0, 3.0}, Case{2000.0, 1000.0}, Case{std::nan(""), 0.0}}) {
        SCOPED_TRACE(c.index);
        GeneratorHarness h;
        auto g = std::make_shared<FMGrain>(FMGrain::Parameters{.duration = 0.1, .carrier = 0.0, .modulator = 1000.0, .index = c.index,
                                                               .density = 1.0, .window = flat(), .seed = 1});
        const Channels out = renderGuardedBlocks(h, g, 1);
        EXPECT_EQ(g->pool().activeGrain(0).modIndex, c.acting);
        if (c.acting > 3.0) continue;
        for (int n = 0; n < 512; ++n) {
            const double m = std::sin(2.0 * std::numbers::pi * 1000.0 * n / sr);
            ASSERT_NEAR(out[0][static_cast<std::size_t>(n)], std::sin(c.acting * m) * centre, 1e-6) << n;
        }
    }
}

// ---- Seeds and pulls -------------------------------------------------------------------

// The pan draw: one per started grain from the seeded sequence, none for a
// full pool; seed 0 takes the base's replacement state.
TEST(SineGrainTest, AStartedGrainDrawsOnePanAndAFullPoolNone) {
    for (const std::uint64_t seed : {std::uint64_t{0}, std::uint64_t{0x5eed}}) {
        SCOPED_TRACE(seed);
        GeneratorHarness h;
        auto g = std::make_shared<SineGrain>(SineGrain::Parameters{.duration = 0.1, .density = 48000.0, .seed = seed});
        g->setPanSpread(1.0);
        renderGuardedBlocks(h, g, 1);  // 512 attempts, 64 grains
        BrellinRandom draws(seed == 0 ? GranularBase::zeroSeedReplacement : seed);
        double u = 0.0;
        for (int d = 0; d < 64; ++d) u = draws.unit();
        EXPECT_EQ(g->rngState(), draws.state());
        EXPECT_EQ(g->pool().activeGrain(63).panGainR, GrainPool::pan(0.0, 1.0, u).right);
    }
}

TEST(SineGrainTest, PullsAllocateNothing) {
    GeneratorHarness h;
    auto window = std::make_shared<BrellinBuffer>(1000, 1);
    window->fillHanning();
    auto sine = std::make_shared<SineGrain>(SineGrain::Parameters{.frequency = TestSource::sine({.frequency = 3.0}),
                                                                  .duration = 0.004, .density = 3000.0, .seed = 3});
    auto fmCloud = std::make_shared<FMGrain>(FMGrain::Parameters{.duration = 0.01, .carrier = 900.0, .modulator = 300.0, .index = 4.0,
                                                                 .density = 5000.0, .window = window, .seed = 4});
    const std::vector<std::shared_ptr<Generator>> roots = {sine, fmCloud};
    const auto segments = GeneratorHarness::variedSegments();
    for (int round = 0; round < 20; ++round) {
        // A window swapped between rounds is taken up inside the guarded pulls.
        ASSERT_TRUE(sine->swapWindow(round % 2 == 0 ? window : nullptr, h.engine()));
        AllocationGuard guard;
        h.pullRoots(roots, segments);
    }
}

}  // namespace
}  // namespace fuzzmoor::test
