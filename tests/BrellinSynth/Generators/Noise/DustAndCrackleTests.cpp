/*
 * Tests the random impulse generators Dust and Dust2 and the chaotic Crackle, in audio and control
 * form. The conformance rows describe the forms for a shared catalogue, while the tests build
 * generators directly and pull samples through a GeneratorHarness. Results are compared exactly
 * with fixed numbers, or with draws repeated from a generator's own starting state. A pull moves
 * that state on, so it has to be read beforehand, and successive pulls of one generator depend on
 * their order.
 */
#include "BrellinSynth/Generators/Noise/Crackle.h"
#include "BrellinSynth/Generators/Noise/Dust.h"
#include "BrellinSynth/Generators/Noise/Dust2.h"

#include "BrellinSynth/Random/BrellinRandom.h"
#include "tests/BrellinSynth/Generators/Noise/NoiseFamilyChecks.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

using noise::noiseRow;
using noise::pullOnce;

// Expected values are worked out from this rate, so it has to equal the rate the harness runs at:
// only then does a density of sampleRate / 2 mean a chance of 0.5 per sample.
constexpr double sampleRate = 48000.0;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

FUZZMOOR_CONFORMANCE_ROW(DustAudio) {
    return noiseRow<Dust::Audio>("Dust.Audio", RateClass::audio, {.density = 100.0});
}
FUZZMOOR_CONFORMANCE_ROW(DustControl) {
    return noiseRow<Dust::Control>("Dust.Control", RateClass::blockRateControl, {.density = 100.0});
}
FUZZMOOR_CONFORMANCE_ROW(Dust2Audio) {
    return noiseRow<Dust2::Audio>("Dust2.Audio", RateClass::audio, {.density = 100.0});
}
FUZZMOOR_CONFORMANCE_ROW(Dust2Control) {
    return noiseRow<Dust2::Control>("Dust2.Control", RateClass::blockRateControl, {.density = 100.0});
}
FUZZMOOR_CONFORMANCE_ROW(CrackleAudio) {
    ConformanceRow row;
    row.name = "Crackle.Audio";
    // Builds a new generator on each call, so one use of the row cannot pass its chaotic state on
    // to the next.
    row.make = [](GeneratorHarness&) {
        return std::make_shared<Crackle::Audio>(Crackle::Parameters{.chaos = 1.9, .mul = 0.5, .add = 0.25});
    };
    row.rateClass = RateClass::audio;
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(CrackleControl) {
    ConformanceRow row;
    row.name = "Crackle.Control";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<Crackle::Control>(Crackle::Parameters{.chaos = 1.9, .mul = 0.5, .add = 0.25});
    };
    row.rateClass = RateClass::blockRateControl;
    return row;
}

/// Dust and Dust2 at `density` impulses per second.
std::vector<noise::NoiseFamily> dustFamilies(double density) {
    return {noise::noiseFamily<Dust::Audio, Dust::Control>("Dust", NoiseClass::dust, {.density = density}),
            noise::noiseFamily<Dust2::Audio, Dust2::Control>("Dust2", NoiseClass::dust2, {.density = density})};
}

// ---- Dust ------------------------------------------------------------------------

TEST(DustTest, SeedZeroAtAnEvenChanceGivesTheKnownImpulses) {
    GeneratorHarness h;
    // The chance is p = 24000 / 48000 = 0.5. Dust lets through draws below 0.5, such as 0.321;
    // Dust2 lets through heights below 2p - 1 = 0, so its impulses here are all negative, such as
    // -0.854.
    const std::vector<double> dust =
        pullOnce(h, std::make_shared<Dust::Audio>(Dust::Parameters{.density = sampleRate / 2, .seed = 0}), 6);
    const std::vector<double> dust2 =
        pullOnce(h, std::make_shared<Dust2::Audio>(Dust2::Parameters{.density = sampleRate / 2, .seed = 0}), 6);
    // The heights are the draws themselves: below p for Dust, below 2p - 1 for Dust2.
    EXPECT_EQ(dust, (std::vector<double>{0.3211910266875498, 0, 0.4541395711284525, 0.42177348244695495,
                                         0.15460306262853601, 0}));
    EXPECT_EQ(dust2, (std::vector<double>{-0.8536463405939274, 0, -0.10261776844717163, 0, 0, -0.8561627947347921}));
}

// Zero, negative and NaN densities give silence, yet each sample still costs one draw, so 300
// samples leave the state exactly 300 steps on. Densities at or above the sample rate, infinity
// included, make an impulse certain at every sample.
TEST(DustTest, NoDensityIsSilentButStillDrawsAndFullDensityFiresEverySample) {
    for (const double density : {0.0, -5.0, nan})
        for (const noise::NoiseFamily& f : dustFamilies(density)) {
            SCOPED_TRACE(f.name);
            GeneratorHarness h;
            const auto g = f.audio(9);
            const std::uint64_t start = noise::noiseState(g);
            for (const double x : pullOnce(h, g, 300)) ASSERT_EQ(x, 0.0);
            EXPECT_EQ(noise::noiseState(g), BrellinRandom::jumped(start, 300));
        }
    for (const double density : {sampleRate, 1e300, inf}) {
        GeneratorHarness h;
        for (const double x :
             pullOnce(h, std::make_shared<Dust::Audio>(Dust::Parameters{.density = density, .seed = 4})))
            ASSERT_GT(x, 0.0);
    }
}

TEST(DustTest, TheControlFormReadsOnlyTheFirstSampleOfAGeneratorDensity) {
    // First sample: the sample rate (an impulse for certain); every later one: 0.
    auto firstOnly = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i == 0 ? sampleRate : 0.0; });
    auto laterOnly = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i == 0 ? 0.0 : sampleRate; });
    GeneratorHarness h;
    auto fires = std::make_shared<Dust::Control>(Dust::Parameters{.density = firstOnly, .seed = 1});
    auto silent = std::make_shared<Dust::Control>(Dust::Parameters{.density = laterOnly, .seed = 1});
    // Copies the starting state before fires is pulled, so that draws.unit() repeats the draw
    // behind the impulse. The control value is reached on the last sample of the pull, hence index
    // 63 of 64.
    BrellinRandom draws(fires->rngState());
    EXPECT_EQ(pullOnce(h, fires, 64)[63], draws.unit());
    EXPECT_EQ(pullOnce(h, silent, 64)[63], 0.0);
    // A density input that returns no channel reads as 0.
    laterOnly->returns = TestSource::Returns::noChannel;
    auto none = std::make_shared<Dust2::Control>(Dust2::Parameters{.density = laterOnly, .seed = 1});
    EXPECT_EQ(pullOnce(h, none, 64)[63], 0.0);
}

TEST(DustTest, SeedsSplitPullsControlRampsAndAllocation) {
    noise::expectTheNoiseFamilyContract(dustFamilies(20000.0));
    // At every sample an impulse, so the first control value is never 0.
    for (const noise::NoiseFamily& f : dustFamilies(sampleRate)) noise::expectControlRampsToItsFirstValue(f);
    // The extra generator takes its density from another generator instead of a constant, which
    // puts the pulling of an input under the allocation check too.
    noise::expectPullsAllocateNothing(
        dustFamilies(1000.0),
        {std::make_shared<Dust::Control>(Dust::Parameters{.density = TestSource::line({0.0}, 10.0), .seed = 1})});
}

// ---- Crackle -------------------------------------------------------------------

struct CrackleCase {
    double chaos;
    // Outputs of a fresh generator with mul and add left at their defaults. The length must equal
    // the number of samples pulled, 5, because whole vectors are compared.
    std::vector<double> first;
};

// The numbers fit y = |chaos * y1 - y2 - 0.05|, started from y1 = 0.3 and y2 = 0 and sent out as
// 2y - 1. For chaos 1.5 the first y is |0.45 - 0 - 0.05| = 0.4, giving -0.2; the second is |0.6 -
// 0.3 - 0.05| = 0.25, giving -0.5.
TEST(CrackleTest, KnownChaosValuesGiveTheKnownRecurrence) {
    const CrackleCase cases[] = {
        {1.5, {-0.20000000000000007, -0.5, -0.8500000000000001, -0.6249999999999999, -0.6874999999999997}},
        {0.0, {-0.9, -0.30000000000000004, -0.8, -0.20000000000000007, -0.7}},
        // NaN reads as 0.
        {nan, {-0.9, -0.30000000000000004, -0.8, -0.20000000000000007, -0.7}},
    };
    for (const CrackleCase& c : cases) {
        SCOPED_TRACE(c.chaos);
        GeneratorHarness h;
        EXPECT_EQ(pullOnce(h, std::make_shared<Crackle::Audio>(Crackle::Parameters{.chaos = c.chaos}), 5), c.first);
    }
}

// With chaos 2.05 left unlimited, the recurrence would grow by a factor near 1.25 per step and
// overflow a double after a few thousand samples, so staying finite depends on chaos being limited
// before use.
TEST(CrackleTest, ChaosOutsideZeroToTwoStaysFiniteForAMillionSamples) {
    for (const double chaos : {2.05, -0.1, nan, 1e300, -inf, 2.0}) {
        SCOPED_TRACE(chaos);
        GeneratorHarness h;
        auto crackle = std::make_shared<Crackle::Audio>(Crackle::Parameters{.chaos = chaos});
        // One generator runs through all 1954 blocks of 512 samples, 1,000,448 in total, so any
        // growth can build up.
        for (int block = 0; block < 1'000'000 / 512 + 1; ++block)
            for (const double x : pullOnce(h, crackle)) ASSERT_TRUE(std::isfinite(x)) << "block " << block;
    }
}

TEST(CrackleTest, TheControlFormTakesOneStepPerPullAndSplitPullsAgree) {
    GeneratorHarness h;
    auto control = std::make_shared<Crackle::Control>(Crackle::Parameters{.chaos = 1.5});
    // The control form ramps from 0 to its first value over the pull, a quarter of the way per
    // sample here. The next pull has a single sample, which lands directly on the second value,
    // -0.5.
    EXPECT_EQ(pullOnce(h, control, 4), (std::vector<double>{-0.20000000000000007 / 4, -0.20000000000000007 / 2,
                                                            3 * -0.20000000000000007 / 4, -0.20000000000000007}));
    EXPECT_EQ(pullOnce(h, control, 1)[0], -0.5);

    // Each call has its own harness and generator, so both runs start from the same state and
    // differ only in how the blocks are cut.
    auto run = [](const std::vector<GeneratorHarness::Segment>& segments) {
        GeneratorHarness g;
        auto crackle = std::make_shared<Crackle::Audio>(Crackle::Parameters{.chaos = 1.95});
        std::vector<double> out;
        for (int b = 0; b < 4; ++b)
            for (const GeneratorHarness::Pulled& p : g.pull(crackle, segments))
                out.insert(out.end(), p.channel(0).begin(), p.channel(0).end());
        return out;
    };
    EXPECT_EQ(run(GeneratorHarness::splitBlock(512)), run(GeneratorHarness::splitBlock(512, {1, 300})));

    const std::vector<std::shared_ptr<Generator>> generators{
        std::make_shared<Crackle::Audio>(Crackle::Parameters{.chaos = TestSource::constant(1.8)}),
        std::make_shared<Crackle::Control>(Crackle::Parameters{.chaos = 1.8})};
    const std::vector<GeneratorHarness::Segment> segments = GeneratorHarness::variedSegments();
    // Declared after the generators and segments, whose construction allocates. The pull goes
    // through pullRoots because pullOnce returns a vector.
    AllocationGuard guard;
    h.pullRoots(generators, segments);
}

}  // namespace
}  // namespace fuzzmoor::test
