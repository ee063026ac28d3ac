// The FOF voice: its pulse train, attacks and decays, the formant in its
// spectrum, octaviation, the lowest and highest glottal rates, the stealing
// of the oldest grain, and its pulls.
#include "BrellinSynth/Generators/Grains/FormantGrain.h"

#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/SignalRender.h"
#include "tests/support/SpectrumPeaks.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double sr = 48000.0;

FUZZMOOR_CONFORMANCE_ROW(FormantGrainAudio) {
    ConformanceRow row;
    row.name = "FormantGrain.Audio";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<FormantGrain::Audio>(FormantGrain::Parameters{.glottalFrequency = 220.0, .formantFrequency = 900.0,
                                                                             .bandwidth = 120.0, .octaviation = 1.0, .amplitude = 0.4,
                                                                             .mul = 0.5, .add = 0.25});
    };
    row.rateClass = RateClass::audio;
    return row;
}

std::shared_ptr<FormantGrain::Audio> voice(double f0, double formant, double bandwidth, double octaviation = 0.0) {
    return std::make_shared<FormantGrain::Audio>(FormantGrain::Parameters{
        .glottalFrequency = f0, .formantFrequency = formant, .bandwidth = bandwidth, .octaviation = octaviation, .amplitude = 1.0});
}

/// Pulled one sample at a time: the most grains live after any sample.
int mostLive(GeneratorHarness& h, FormantGrain::Audio& v, int samples) {
    int most = 0;
    for (int n = 0; n < samples; ++n) {
        v.calculatedSamples(h.beginSegment({.length = 1}), 1);
        most = std::max(most, v.activeCount());
    }
    return most;
}

// f0 100: a grain every 480 samples, each the same, so once the first has
// died away the output repeats every 480 samples; B 80 keeps a grain for
// about 1807 samples, so at most four sound at once.
TEST(FormantGrainTest, AHundredHertzPulseTrainRepeatsEvery480SamplesWithAtMostFourGrains) {
    GeneratorHarness h;
    const Channels out = renderGuardedBlocks(h, voice(100.0, 500.0, 80.0), 188);
    for (std::size_t n = 1920; n + 480 < out[0].size(); ++n) ASSERT_NEAR(out[0][n + 480], out[0][n], 1e-12) << n;
    GeneratorHarness stepped;
    auto v = voice(100.0, 500.0, 80.0);
    EXPECT_EQ(mostLive(stepped, *v, 2400), 4);
    EXPECT_EQ(v->glottalCount(), 5u);
}

// Lines at multiples of 100 Hz, the strongest of the first 20 at the formant,
// its neighbours 7 to 10 dB under it.
TEST(FormantGrainTest, TheSpectrumHasItsStrongestHarmonicAtTheFormant) {
    GeneratorHarness h;
    const Channels out = renderGuardedBlocks(h, voice(100.0, 500.0, 80.0), 188);
    const std::vector<double> power = hannPowerSpectrum(out[0], 1920, 1 << 16);
    const double binHz = sr / 65536.0;
    std::vector<double> level;
    for (int k = 1; k <= 20; ++k) level.push_back(lineLevelDb(power, binHz, 100.0 * k));
    EXPECT_EQ(std::max_element(level.begin(), level.end()) - level.begin(), 4);
    for (const int k : {4, 6}) {
        SCOPED_TRACE(k * 100);
        EXPECT_GE(level[4] - level[static_cast<std::size_t>(k - 1)], 7.0);
        EXPECT_LE(level[4] - level[static_cast<std::size_t>(k - 1)], 10.0);
    }
    // Between the harmonics nothing.
    EXPECT_LT(lineLevelDb(power, binHz, 450.0), level[4] - 40.0);
}

// F 500: an attack of pi/2 over pi x 500 / 48000 a sample, 48 samples; B 80:
// the gain falls below 0.0001 after ln(10000) / (pi x 80 / 48000) samples.
TEST(FormantGrainTest, AnAttackLastsHalfAFormantPeriodAndTheDecayFollowsTheBandwidth) {
    GeneratorHarness h;
    auto v = voice(0.1, 500.0, 80.0);
    v->calculatedSamples(h.beginSegment({.length = 47}), 47);
    EXPECT_TRUE(v->activeGrain(0).inRise);
    v->calculatedSamples(h.beginSegment({.length = 1}), 1);
    EXPECT_FALSE(v->activeGrain(0).inRise);
    EXPECT_EQ(v->activeGrain(0).decayFactor, std::exp(-std::numbers::pi * 80.0 / sr));
    int decay = 0;
    while (v->activeCount() > 0 && decay < 5000) {
        v->calculatedSamples(h.beginSegment({.length = 1}), 1);
        ++decay;
    }
    EXPECT_NEAR(decay, std::log(10000.0) / (std::numbers::pi * 80.0 / sr), 1.5);
    // f0 200: a grain every 240 samples, about eight at once.
    GeneratorHarness g;
    EXPECT_EQ(mostLive(g, *voice(200.0, 500.0, 80.0), 4800), 8);
}

// k = O rounded half away from zero; above 0 every other grain is negated.
TEST(FormantGrainTest, OctaviationNegatesEveryOtherGrainFromAHalfOn) {
    struct Case {
        double octaviation;
        bool alternates;
    };
    for (const Case c : {Case{0.0, false}, Case{0.4, false}, Case{0.5, true}, Case{3.0, true}, Case{-0.5, false},
                         Case{std::nan(""), false}, Case{1e300, true}}) {
        SCOPED_TRACE(c.octaviation);
        GeneratorHarness h;
        auto v = voice(4800.0, 500.0, 80.0, c.octaviation);
        v->calculatedSamples(h.beginSegment({.length = 35}), 35);
        ASSERT_EQ(v->activeCount(), 4);
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(v->activeGrain(j).amplitude, c.alternates && j % 2 == 1 ? -1.0 : 1.0) << j;
    }
}

// f0 0 acts as 0.1 Hz: the second grain comes 480000 samples after the first.
TEST(FormantGrainTest, AGlottalFrequencyOfZeroActsAsATenthOfAHertz) {
    GeneratorHarness h;
    auto v = voice(0.0, 500.0, 80.0);
    renderGuardedBlocks(h, v, 937);  // 479744 samples
    v->calculatedSamples(h.beginSegment({.length = 256}), 256);
    EXPECT_EQ(v->glottalCount(), 1u);
    v->calculatedSamples(h.beginSegment({.length = 1}), 1);
    EXPECT_EQ(v->glottalCount(), 2u);
}

// f0 at the sample rate: a grain every sample, so the 65th start takes the
// oldest grain's slot in place; it restarts and no other grain is cut.
TEST(FormantGrainTest, WithSixtyFourSoundingTheNextStartStealsTheOldestInPlace) {
    GeneratorHarness h;
    auto v = voice(48000.0, 500.0, 80.0);
    v->calculatedSamples(h.beginSegment({.length = 64}), 64);
    ASSERT_EQ(v->activeCount(), 64);
    v->calculatedSamples(h.beginSegment({.length = 1}), 1);
    ASSERT_EQ(v->activeCount(), 64);
    EXPECT_EQ(v->activeGrain(0).spawnTick, 65u);
    EXPECT_TRUE(v->activeGrain(0).inRise);
    EXPECT_EQ(v->activeGrain(0).windowPhase, std::numbers::pi * 500.0 / sr);
    for (int j = 1; j < 64; ++j) {
        EXPECT_EQ(v->activeGrain(j).spawnTick, static_cast<std::uint64_t>(j + 1)) << j;
        EXPECT_TRUE(v->activeGrain(j).isActive) << j;
    }
}

TEST(FormantGrainTest, PullsAllocateNothing) {
    GeneratorHarness h;
    const std::vector<std::shared_ptr<Generator>> roots = {
        voice(4000.0, 700.0, 1.0, 1.0),
        std::make_shared<FormantGrain::Audio>(FormantGrain::Parameters{.glottalFrequency = TestSource::sine({.frequency = 3.0}) * 100.0 + 150.0,
                                                                      .formantFrequency = 1200.0, .bandwidth = 200.0})};
    const auto segments = GeneratorHarness::variedSegments();
    AllocationGuard guard;
    for (int round = 0; round < 20; ++round) h.pullRoots(roots, segments);
}

}  // namespace
}  // namespace fuzzmoor::test
