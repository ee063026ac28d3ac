/*
 * Tests sixteen noises that shape random draws into a distribution, each in an audio and a control
 * form. Conformance rows and families() feed shared checks, while make() turns a parameter set
 * into two seedable factories for the table of known values. That table drives both the audio test
 * and the control-ramp test, so the two forms are held to the same numbers. Further tests cover
 * the random steps used per value, negative spreads, reversed ranges, and zero, tiny, infinite or
 * NaN inputs. Many of them read the generator's state before a pull, because the pull advances it.
 */
#include "BrellinSynth/Generators/Noise/UniformNoise.h"
#include "BrellinSynth/Generators/Noise/LpRandNoise.h"
#include "BrellinSynth/Generators/Noise/HpRandNoise.h"
#include "BrellinSynth/Generators/Noise/MeanRandNoise.h"
#include "BrellinSynth/Generators/Noise/ExpRandNoise.h"
#include "BrellinSynth/Generators/Noise/ExponentialNoise.h"
#include "BrellinSynth/Generators/Noise/GammaNoise.h"
#include "BrellinSynth/Generators/Noise/BetaRandNoise.h"
#include "BrellinSynth/Generators/Noise/GaussNoise.h"
#include "BrellinSynth/Generators/Noise/LaplaceNoise.h"
#include "BrellinSynth/Generators/Noise/ALaplaceNoise.h"
#include "BrellinSynth/Generators/Noise/HcosNoise.h"
#include "BrellinSynth/Generators/Noise/LogisticNoise.h"
#include "BrellinSynth/Generators/Noise/ArcsinNoise.h"
#include "BrellinSynth/Generators/Noise/CauchyNoise.h"
#include "BrellinSynth/Generators/Noise/PoissonNoise.h"

#include "BrellinSynth/Random/BrellinRandom.h"
#include "tests/BrellinSynth/Generators/Noise/NoiseFamilyChecks.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

using noise::noiseRow;
using noise::pullOnce;

// NaN and infinity serve as parameter values below, to show that a draw still ends and what it
// falls back to.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// As with the rows that follow, the string names both noise and form, and the rate class has to
// fit the form: audio for Audio, blockRateControl for Control.
FUZZMOOR_CONFORMANCE_ROW(UniformNoiseAudio) {
    return noiseRow<UniformNoise::Audio>("UniformNoise.Audio", RateClass::audio);
}
FUZZMOOR_CONFORMANCE_ROW(UniformNoiseControl) {
    return noiseRow<UniformNoise::Control>("UniformNoise.Control", RateClass::blockRateControl);
}
FUZZMOOR_CONFORMANCE_ROW(LpRandNoiseAudio) {
    return noiseRow<LpRandNoise::Audio>("LpRandNoise.Audio", RateClass::audio);
}
FUZZMOOR_CONFORMANCE_ROW(LpRandNoiseControl) {
    return noiseRow<LpRandNoise::Control>("LpRandNoise.Control", RateClass::blockRateControl);
}
FUZZMOOR_CONFORMANCE_ROW(HpRandNoiseAudio) {
    return noiseRow<HpRandNoise::Audio>("HpRandNoise.Audio", RateClass::audio);
}
FUZZMOOR_CONFORMANCE_ROW(HpRandNoiseControl) {
    return noiseRow<HpRandNoise::Control>("HpRandNoise.Control", RateClass::blockRateControl);
}
FUZZMOOR_CONFORMANCE_ROW(MeanRandNoiseAudio) {
    return noiseRow<MeanRandNoise::Audio>("MeanRandNoise.Audio", RateClass::audio);
}
FUZZMOOR_CONFORMANCE_ROW(MeanRandNoiseControl) {
    return noiseRow<MeanRandNoise::Control>("MeanRandNoise.Control", RateClass::blockRateControl);
}
FUZZMOOR_CONFORMANCE_ROW(ExpRandNoiseAudio) {
    return noiseRow<ExpRandNoise::Audio>("ExpRandNoise.Audio", RateClass::audio);
}
FUZZMOOR_CONFORMANCE_ROW(ExpRandNoiseControl) {
    return noiseRow<ExpRandNoise::Control>("ExpRandNoise.Control", RateClass::blockRateControl);
}
FUZZMOOR_CONFORMANCE_ROW(ExponentialNoiseAudio) {
    return noiseRow<ExponentialNoise::Audio>("ExponentialNoise.Audio", RateClass::audio);
}
FUZZMOOR_CONFORMANCE_ROW(ExponentialNoiseControl) {
    return noiseRow<ExponentialNoise::Control>("ExponentialNoise.Control", RateClass::blockRateControl);
}
FUZZMOOR_CONFORMANCE_ROW(GammaNoiseAudio) { return noiseRow<GammaNoise::Audio>("GammaNoise.Audio", RateClass::audio); }
FUZZMOOR_CONFORMANCE_ROW(GammaNoiseControl) {
    return noiseRow<GammaNoise::Control>("GammaNoise.Control", RateClass::blockRateControl);
}
FUZZMOOR_CONFORMANCE_ROW(BetaRandNoiseAudio) {
    return noiseRow<BetaRandNoise::Audio>("BetaRandNoise.Audio", RateClass::audio);
}
FUZZMOOR_CONFORMANCE_ROW(BetaRandNoiseControl) {
    return noiseRow<BetaRandNoise::Control>("BetaRandNoise.Control", RateClass::blockRateControl);
}
FUZZMOOR_CONFORMANCE_ROW(GaussNoiseAudio) { return noiseRow<GaussNoise::Audio>("GaussNoise.Audio", RateClass::audio); }
FUZZMOOR_CONFORMANCE_ROW(GaussNoiseControl) {
    return noiseRow<GaussNoise::Control>("GaussNoise.Control", RateClass::blockRateControl);
}
FUZZMOOR_CONFORMANCE_ROW(LaplaceNoiseAudio) {
    return noiseRow<LaplaceNoise::Audio>("LaplaceNoise.Audio", RateClass::audio);
}
FUZZMOOR_CONFORMANCE_ROW(LaplaceNoiseControl) {
    return noiseRow<LaplaceNoise::Control>("LaplaceNoise.Control", RateClass::blockRateControl);
}
FUZZMOOR_CONFORMANCE_ROW(ALaplaceNoiseAudio) {
    return noiseRow<ALaplaceNoise::Audio>("ALaplaceNoise.Audio", RateClass::audio);
}
FUZZMOOR_CONFORMANCE_ROW(ALaplaceNoiseControl) {
    return noiseRow<ALaplaceNoise::Control>("ALaplaceNoise.Control", RateClass::blockRateControl);
}
FUZZMOOR_CONFORMANCE_ROW(HcosNoiseAudio) { return noiseRow<HcosNoise::Audio>("HcosNoise.Audio", RateClass::audio); }
FUZZMOOR_CONFORMANCE_ROW(HcosNoiseControl) {
    return noiseRow<HcosNoise::Control>("HcosNoise.Control", RateClass::blockRateControl);
}
FUZZMOOR_CONFORMANCE_ROW(LogisticNoiseAudio) {
    return noiseRow<LogisticNoise::Audio>("LogisticNoise.Audio", RateClass::audio);
}
FUZZMOOR_CONFORMANCE_ROW(LogisticNoiseControl) {
    return noiseRow<LogisticNoise::Control>("LogisticNoise.Control", RateClass::blockRateControl);
}
FUZZMOOR_CONFORMANCE_ROW(ArcsinNoiseAudio) {
    return noiseRow<ArcsinNoise::Audio>("ArcsinNoise.Audio", RateClass::audio);
}
FUZZMOOR_CONFORMANCE_ROW(ArcsinNoiseControl) {
    return noiseRow<ArcsinNoise::Control>("ArcsinNoise.Control", RateClass::blockRateControl);
}
FUZZMOOR_CONFORMANCE_ROW(CauchyNoiseAudio) {
    return noiseRow<CauchyNoise::Audio>("CauchyNoise.Audio", RateClass::audio);
}
FUZZMOOR_CONFORMANCE_ROW(CauchyNoiseControl) {
    return noiseRow<CauchyNoise::Control>("CauchyNoise.Control", RateClass::blockRateControl);
}
FUZZMOOR_CONFORMANCE_ROW(PoissonNoiseAudio) {
    return noiseRow<PoissonNoise::Audio>("PoissonNoise.Audio", RateClass::audio);
}
FUZZMOOR_CONFORMANCE_ROW(PoissonNoiseControl) {
    return noiseRow<PoissonNoise::Control>("PoissonNoise.Control", RateClass::blockRateControl);
}

/// Every family with its default parameters.
std::vector<noise::NoiseFamily> families() {
    // The order is free, but each entry must join the two forms of one noise with its own
    // NoiseClass, since seed constants are looked up by class and form.
    return {
        noise::noiseFamily<UniformNoise::Audio, UniformNoise::Control>("UniformNoise", NoiseClass::uniformNoise),
        noise::noiseFamily<LpRandNoise::Audio, LpRandNoise::Control>("LpRandNoise", NoiseClass::lpRandNoise),
        noise::noiseFamily<HpRandNoise::Audio, HpRandNoise::Control>("HpRandNoise", NoiseClass::hpRandNoise),
        noise::noiseFamily<MeanRandNoise::Audio, MeanRandNoise::Control>("MeanRandNoise", NoiseClass::meanRandNoise),
        noise::noiseFamily<ExpRandNoise::Audio, ExpRandNoise::Control>("ExpRandNoise", NoiseClass::expRandNoise),
        noise::noiseFamily<ExponentialNoise::Audio, ExponentialNoise::Control>("ExponentialNoise",
                                                                               NoiseClass::exponentialNoise),
        noise::noiseFamily<GammaNoise::Audio, GammaNoise::Control>("GammaNoise", NoiseClass::gammaNoise),
        noise::noiseFamily<BetaRandNoise::Audio, BetaRandNoise::Control>("BetaRandNoise", NoiseClass::betaRandNoise),
        noise::noiseFamily<GaussNoise::Audio, GaussNoise::Control>("GaussNoise", NoiseClass::gaussNoise),
        noise::noiseFamily<LaplaceNoise::Audio, LaplaceNoise::Control>("LaplaceNoise", NoiseClass::laplaceNoise),
        noise::noiseFamily<ALaplaceNoise::Audio, ALaplaceNoise::Control>("ALaplaceNoise", NoiseClass::aLaplaceNoise),
        noise::noiseFamily<HcosNoise::Audio, HcosNoise::Control>("HcosNoise", NoiseClass::hcosNoise),
        noise::noiseFamily<LogisticNoise::Audio, LogisticNoise::Control>("LogisticNoise", NoiseClass::logisticNoise),
        noise::noiseFamily<ArcsinNoise::Audio, ArcsinNoise::Control>("ArcsinNoise", NoiseClass::arcsinNoise),
        noise::noiseFamily<CauchyNoise::Audio, CauchyNoise::Control>("CauchyNoise", NoiseClass::cauchyNoise),
        noise::noiseFamily<PoissonNoise::Audio, PoissonNoise::Control>("PoissonNoise", NoiseClass::poissonNoise)};
}

/// A family's audio form from a seed, and the noise class it seeds from.
struct Make {
    // Used to look up the salt and the zero-seed replacement when a control seed is derived from
    // the audio form's start.
    NoiseClass noiseClass;
    // Both factories share one parameter set and differ in the form they build; each call gives a
    // new generator that has drawn nothing yet.
    std::function<std::shared_ptr<Generator>(std::uint64_t seed)> audio;
    std::function<std::shared_ptr<Generator>(std::uint64_t seed)> control;
};

// F must be named by the caller: it appears in a nested type alone, from which it cannot be
// deduced. That nested type is what lets callers pass designated initialisers such as {.shape =
// 2.0}.
template <class F>
Make make(NoiseClass noiseClass, typename F::Audio::Parameters parameters) {
    // The parameters are captured by value, so the returned factories stay usable after make
    // returns. G is the form to build, and Audio's parameters must convert to those of Control.
    auto build = [parameters]<class G>(std::uint64_t seed) {
        // Works on a copy, so setting the seed for one generator leaves the captured parameters as
        // they were for the next call.
        typename G::Parameters p = parameters;
        p.seed = seed;
        // The cast gives both forms the return type Generator, which the std::function members
        // expect.
        return std::static_pointer_cast<Generator>(std::make_shared<G>(p));
    };
    // G does not appear in the lambda's arguments, so it has to be given explicitly through
    // operator(), and the template keyword is needed because build has a dependent type.
    return {noiseClass, [build](std::uint64_t s) { return build.template operator()<typename F::Audio>(s); },
            [build](std::uint64_t s) { return build.template operator()<typename F::Control>(s); }};
}

// Bundles the two forms of a noise into one type that make can take as its single template
// argument. FAMILY(GaussNoise) declares GaussNoiseF; the caller supplies the closing semicolon.
#define FAMILY(Name)                   \
    struct Name##F {                   \
        using Audio = Name::Audio;     \
        using Control = Name::Control; \
    }
FAMILY(UniformNoise);
FAMILY(LpRandNoise);
FAMILY(HpRandNoise);
FAMILY(MeanRandNoise);
FAMILY(ExpRandNoise);
FAMILY(ExponentialNoise);
FAMILY(GammaNoise);
FAMILY(BetaRandNoise);
FAMILY(GaussNoise);
FAMILY(LaplaceNoise);
FAMILY(ALaplaceNoise);
FAMILY(HcosNoise);
FAMILY(LogisticNoise);
FAMILY(ArcsinNoise);
FAMILY(CauchyNoise);
FAMILY(PoissonNoise);

/// The printed value's last digit: half a unit of it is what six significant digits allow.
double sixDigitTolerance(double expected) {
    // For 0.964240 the logarithm floors to -1, so the last digit is worth 1e-6 and the tolerance
    // is 5e-7; for 4.60007 it is 5e-6. The factor 1 + 1e-9 absorbs rounding in the subtraction. An
    // expected value of 0 would give a tolerance of 0, so it would have to match exactly.
    return 0.5 * std::pow(10.0, std::floor(std::log10(std::fabs(expected))) - 5) * (1 + 1e-9);
}

struct SequenceCase {
    const char* name;
    Make make;
    // Expected values in order from the state that seed 0 gives. Its length is the number of audio
    // values compared, while the control test uses the first one alone.
    std::vector<double> first;
    // True where the values are written to full precision or are whole counts; false where six
    // significant digits are given and sixDigitTolerance applies.
    bool exact;
};

std::vector<SequenceCase> sequenceCases() {
    // Gamma appears with shapes 2.0 and 0.5 so that a shape on either side of 1 is pinned. The two
    // Cauchy rows differ in posOnly and list the same magnitudes, so -5.89802 must become 5.89802
    // from the same draws instead of being drawn again.
    return {
        {"Uniform",
         make<UniformNoiseF>(NoiseClass::uniformNoise, {.lo = 0.0, .hi = 1.0}),
         {0.6360075789913515, 0.6935125061879059, 0.09969968130949554},
         true},
        {"Poisson", make<PoissonNoiseF>(NoiseClass::poissonNoise, {.mean = 3.0}), {7, 2, 4, 5, 5, 3}, true},
        {"Gauss",
         make<GaussNoiseF>(NoiseClass::gaussNoise, {.dev = 1.0, .mean = 0.0}),
         {0.964240, 0.668453, -0.0900078},
         false},
        {"Exponential",
         make<ExponentialNoiseF>(NoiseClass::exponentialNoise, {.density = 1.0}),
         {0.510120, 1.14859, 0.170061},
         false},
        {"Gamma2", make<GammaNoiseF>(NoiseClass::gammaNoise, {.shape = 2.0}), {0.497709, 4.60007, 0.572946}, false},
        {"GammaHalf",
         make<GammaNoiseF>(NoiseClass::gammaNoise, {.shape = 0.5}),
         {0.00239320, 0.333772, 0.268603},
         false},
        {"Beta",
         make<BetaRandNoiseF>(NoiseClass::betaRandNoise, {.lo = 0.0, .hi = 1.0, .alpha = 2.0, .beta = 3.0}),
         {0.480471, 0.516164, 0.414838},
         false},
        {"Laplace",
         make<LaplaceNoiseF>(NoiseClass::laplaceNoise, {.dispersion = 1.0}),
         {6.78000, 0.643508, -0.779100},
         false},
        {"ALaplace",
         make<ALaplaceNoiseF>(NoiseClass::aLaplaceNoise, {.dispersion = 1.0}),
         {-0.685653, -2.69103, -0.828228},
         false},
        {"Cauchy",
         make<CauchyNoiseF>(NoiseClass::cauchyNoise, {.mean = 0.0, .spread = 1.0}),
         {-5.89802, -2.53863, 0.105000},
         false},
        {"CauchyPositive",
         make<CauchyNoiseF>(NoiseClass::cauchyNoise, {.mean = 0.0, .spread = 1.0, .posOnly = true}),
         {5.89802, 2.53863, 0.105000},
         false},
    };
}

// Neither vector is checked for length, so out and c.first must both hold at least count values.
void expectSequence(const std::vector<double>& out, const SequenceCase& c, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (c.exact)
            EXPECT_EQ(out[i], c.first[i]) << "value " << i;
        else
            EXPECT_NEAR(out[i], c.first[i], sixDigitTolerance(c.first[i])) << "value " << i;
    }
}

TEST(DistributionNoiseTest, SeedZeroGivesTheKnownValues) {
    for (const SequenceCase& c : sequenceCases()) {
        SCOPED_TRACE(c.name);
        // Each case gets a harness of its own, so no graph state passes from one distribution to
        // the next.
        GeneratorHarness h;
        expectSequence(pullOnce(h, c.make.audio(0)), c, c.first.size());
    }
}

// A control generator draws a value and moves to it in a straight line over the block. If it
// starts from the audio form's state, the end of its first ramp must be the first known audio
// value.
TEST(DistributionNoiseTest, TheControlFormRampsToTheSameValueFromTheSameState) {
    for (const SequenceCase& c : sequenceCases()) {
        SCOPED_TRACE(c.name);
        // The control seed whose salted state is the audio form's start for seed 0.
        const std::uint64_t seed = noiseSeedConstants(c.make.noiseClass, NoiseForm::audio).zeroSeedReplacement ^
                                   noiseSeedConstants(c.make.noiseClass, NoiseForm::control).salt;
        GeneratorHarness h;
        const auto control = c.make.control(seed);
        // Confirms the derived seed before any value is drawn. A mismatch here points to the
        // seeding and not to the distribution, and stops the test.
        ASSERT_EQ(noise::noiseState(control), noise::noiseState(c.make.audio(0)));
        const std::vector<double> ramp = pullOnce(h, control, 64);
        // The ramp reaches its target on the last of the 64 samples, so that sample alone is
        // compared with the table.
        expectSequence({ramp[63]}, c, 1);
        // Starting from 0, sample 31 is 32 of 64 steps along and so half the target: 3.5 for the
        // Poisson case, whose first value is 7. Multiplying by 32 and dividing by 64 is exact in
        // binary, so plain equality holds.
        EXPECT_EQ(ramp[31], ramp[63] * 32 / 64);
    }
}

struct DrawCountCase {
    const char* name;
    std::shared_ptr<Generator> noise;
    // Steps of the random state and not calls: a value that combines two draws counts 2.
    std::uint64_t stepsPerValue;
};

// The table lists families with a fixed cost per value. That cost is part of what they promise,
// since a change would shift each later value drawn from the same seed.
TEST(DistributionNoiseTest, EachValueTakesItsFamilysCountOfSteps) {
    const DrawCountCase cases[] = {
        {"Uniform", std::make_shared<UniformNoise::Audio>(UniformNoise::Parameters{.seed = 1}), 1},
        {"LpRand", std::make_shared<LpRandNoise::Audio>(LpRandNoise::Parameters{.seed = 1}), 1},
        {"HpRand", std::make_shared<HpRandNoise::Audio>(HpRandNoise::Parameters{.seed = 1}), 1},
        {"MeanRand", std::make_shared<MeanRandNoise::Audio>(MeanRandNoise::Parameters{.seed = 1}), 2},
        {"ExpRand", std::make_shared<ExpRandNoise::Audio>(ExpRandNoise::Parameters{.seed = 1}), 1},
        {"Exponential", std::make_shared<ExponentialNoise::Audio>(ExponentialNoise::Parameters{.seed = 1}), 1},
        {"Gauss", std::make_shared<GaussNoise::Audio>(GaussNoise::Parameters{.seed = 1}), 2},
        {"Laplace", std::make_shared<LaplaceNoise::Audio>(LaplaceNoise::Parameters{.seed = 1}), 1},
        {"ALaplace", std::make_shared<ALaplaceNoise::Audio>(ALaplaceNoise::Parameters{.seed = 1}), 1},
        {"Hcos", std::make_shared<HcosNoise::Audio>(HcosNoise::Parameters{.seed = 1}), 1},
        {"Logistic", std::make_shared<LogisticNoise::Audio>(LogisticNoise::Parameters{.seed = 1}), 1},
        {"Arcsin", std::make_shared<ArcsinNoise::Audio>(ArcsinNoise::Parameters{.seed = 1}), 1},
        {"Cauchy", std::make_shared<CauchyNoise::Audio>(CauchyNoise::Parameters{.seed = 1}), 1},
    };
    for (const DrawCountCase& c : cases) {
        SCOPED_TRACE(c.name);
        GeneratorHarness h;
        // Must be read before the pull; the expected end state is measured from here.
        const std::uint64_t start = noise::noiseState(c.noise);
        pullOnce(h, c.noise, 300);
        // 300 values move the state by 300 steps, or by 600 for MeanRand and Gauss. Exact equality
        // also shows that no draw is taken ahead and kept for the next pull.
        EXPECT_EQ(noise::noiseState(c.noise), BrellinRandom::jumped(start, 300 * c.stepsPerValue));
    }
}

TEST(DistributionNoiseTest, ANegativeDispersionGivesTheValuesOfItsMagnitude) {
    using Pair = std::pair<std::shared_ptr<Generator>, std::shared_ptr<Generator>>;
    // Both generators of a pair share seed 4 and so see the same draws. The sign of the spread is
    // the one difference between them; it is called spread in Cauchy and dev in Gauss.
    const std::pair<const char*, Pair> cases[] = {
        {"Laplace",
         {std::make_shared<LaplaceNoise::Audio>(LaplaceNoise::Parameters{.dispersion = -1.0, .seed = 4}),
          std::make_shared<LaplaceNoise::Audio>(LaplaceNoise::Parameters{.dispersion = 1.0, .seed = 4})}},
        {"ALaplace",
         {std::make_shared<ALaplaceNoise::Audio>(ALaplaceNoise::Parameters{.dispersion = -1.0, .seed = 4}),
          std::make_shared<ALaplaceNoise::Audio>(ALaplaceNoise::Parameters{.dispersion = 1.0, .seed = 4})}},
        {"Hcos",
         {std::make_shared<HcosNoise::Audio>(HcosNoise::Parameters{.dispersion = -1.0, .seed = 4}),
          std::make_shared<HcosNoise::Audio>(HcosNoise::Parameters{.dispersion = 1.0, .seed = 4})}},
        {"Logistic",
         {std::make_shared<LogisticNoise::Audio>(LogisticNoise::Parameters{.dispersion = -1.0, .seed = 4}),
          std::make_shared<LogisticNoise::Audio>(LogisticNoise::Parameters{.dispersion = 1.0, .seed = 4})}},
        {"Arcsin",
         {std::make_shared<ArcsinNoise::Audio>(ArcsinNoise::Parameters{.dispersion = -1.0, .seed = 4}),
          std::make_shared<ArcsinNoise::Audio>(ArcsinNoise::Parameters{.dispersion = 1.0, .seed = 4})}},
        {"Cauchy",
         {std::make_shared<CauchyNoise::Audio>(CauchyNoise::Parameters{.spread = -1.0, .seed = 4}),
          std::make_shared<CauchyNoise::Audio>(CauchyNoise::Parameters{.spread = 1.0, .seed = 4})}},
        {"Gauss",
         {std::make_shared<GaussNoise::Audio>(GaussNoise::Parameters{.dev = -1.0, .seed = 4}),
          std::make_shared<GaussNoise::Audio>(GaussNoise::Parameters{.dev = 1.0, .seed = 4})}},
    };
    for (const auto& [name, pair] : cases) {
        SCOPED_TRACE(name);
        GeneratorHarness h;
        // The vectors must match exactly. Plain multiplication by a negative spread would mirror
        // the values around the centre, and for a symmetric distribution a purely statistical
        // check would miss that.
        EXPECT_EQ(pullOnce(h, pair.first), pullOnce(h, pair.second));
    }
}

// Covers three input rules of the uniform noise: lo may exceed hi, a connected input is read once
// for the pull, and a NaN bound reaches the output.
TEST(DistributionNoiseTest, UniformKeepsItsRangeAsGivenAndInputsHoldForThePull) {
    GeneratorHarness h;
    for (const double x : pullOnce(
             h, std::make_shared<UniformNoise::Audio>(UniformNoise::Parameters{.lo = 5.0, .hi = 2.0, .seed = 3}))) {
        // With lo = 5 and hi = 2 the range runs downwards, so the values must still lie between 2
        // and 5.
        ASSERT_GE(x, 2.0);
        ASSERT_LE(x, 5.0);
    }
    // A rising input is read once per pull: every value of the pull lies in the range its first read gives.
    auto rising = TestSource::line({10.0}, 1.0);
    // The line starts at 10 and climbs by 1. If hi were read again for each sample, later values
    // could exceed 10.
    const std::vector<double> out = pullOnce(
        h, std::make_shared<UniformNoise::Audio>(UniformNoise::Parameters{.lo = 0.0, .hi = rising, .seed = 3}));
    for (const double x : out) ASSERT_LE(x, 10.0);
    // NaN passes through.
    EXPECT_TRUE(std::isnan(
        pullOnce(h, std::make_shared<UniformNoise::Audio>(UniformNoise::Parameters{.lo = nan, .seed = 3}), 1)[0]));
}

// Feeds degenerate parameters to the families whose formulas divide, take logarithms or loop. The
// closing Poisson check of x >= 0 also rejects NaN, because comparisons with NaN are false.
TEST(DistributionNoiseTest, FiniteInputsNeverGiveInfiniteValues) {
    GeneratorHarness h;
    // Exponential: no density gives 0 and still draws.
    for (const double density : {0.0, -1.0, nan}) {
        SCOPED_TRACE(density);
        auto exponential =
            std::make_shared<ExponentialNoise::Audio>(ExponentialNoise::Parameters{.density = density, .seed = 2});
        // Kept so that the steps can be counted even though the output is silent.
        const std::uint64_t start = exponential->rngState();
        for (const double x : pullOnce(h, exponential, 100)) ASSERT_EQ(x, 0.0);
        // 100 zeros still cost 100 steps. A density that drops to 0 for a while therefore leaves
        // the later draws where they would have been anyway.
        EXPECT_EQ(exponential->rngState(), BrellinRandom::jumped(start, 100));
    }
    // ExpRand with a lo of 0 or below: the ratio overflows, the values do not.
    for (const double lo : {0.0, -3.0, 1e-320}) {
        SCOPED_TRACE(lo);
        // With lo = 1e-320 the ratio hi / lo would be 1e320, beyond the largest double of about
        // 1.8e308, so a formula built on the bare ratio would yield infinity.
        auto expRand = std::make_shared<ExpRandNoise::Audio>(ExpRandNoise::Parameters{.lo = lo, .hi = 1.0, .seed = 2});
        // Twenty pulls give extreme draws a better chance to occur than one. The upper bound is hi
        // itself, and isfinite rejects NaN as well as infinity.
        for (int block = 0; block < 20; ++block)
            for (const double x : pullOnce(h, expRand)) ASSERT_TRUE(std::isfinite(x) && x <= 1.0) << x;
    }
    // Gamma with a NaN shape and beta with a NaN alpha draw as the smallest shape, and return.
    for (const double x :
         pullOnce(h, std::make_shared<GammaNoise::Audio>(GammaNoise::Parameters{.shape = nan, .seed = 2})))
        ASSERT_TRUE(std::isfinite(x));
    // Reaching the assertions at all is part of the test: a loop that compares against a NaN could
    // otherwise run on without end.
    for (const double x :
         pullOnce(h, std::make_shared<BetaRandNoise::Audio>(BetaRandNoise::Parameters{.alpha = nan, .seed = 2})))
        ASSERT_TRUE(std::isfinite(x));
    // Poisson with a NaN mean draws as 0.001.
    for (const double x :
         pullOnce(h, std::make_shared<PoissonNoise::Audio>(PoissonNoise::Parameters{.mean = nan, .seed = 2})))
        ASSERT_GE(x, 0.0);
}

// The means include 0.0005, which lies below the 0.001 used for NaN, as well as 50 and infinity
// above the 30 mark. The infinite mean also shows that the draw ends.
TEST(DistributionNoiseTest, PoissonAudioAndControlFollowOneRule) {
    // The audio form computes the limit once per pull; the control form draws
    // whole; from one state they give the same counts, above 30 as at 30.
    for (const double mean : {0.0005, 3.0, 30.0, 50.0, inf}) {
        SCOPED_TRACE(mean);
        GeneratorHarness h;
        auto audio = std::make_shared<PoissonNoise::Audio>(PoissonNoise::Parameters{.mean = mean, .seed = 6});
        // Starts from the same state as the audio generator and has to be built before the pull
        // advances it.
        BrellinRandom reference(audio->rngState());
        // Values are compared in order from one running state, so a single value that used a
        // different number of draws would put the ones after it out of step as well.
        for (const double x : pullOnce(h, audio, 64)) ASSERT_EQ(x, reference.poisson(mean));
    }
}

TEST(DistributionNoiseTest, SeedsSplitPullsAndControlRamps) {
    // Runs on default parameters for the whole list, whereas the known-value tests above set
    // theirs explicitly.
    noise::expectTheNoiseFamilyContract(families());
    for (const noise::NoiseFamily& f : families()) noise::expectControlRampsToItsFirstValue(f);
}

TEST(DistributionNoiseTest, PullsAllocateNothing) {
    // Two generators with connected inputs are added: a Gauss whose dev keeps changing, and a
    // control-rate Poisson whose mean comes from a source. Reading an input or working out values
    // from it again must not allocate either.
    noise::expectPullsAllocateNothing(
        families(),
        {std::make_shared<GaussNoise::Audio>(GaussNoise::Parameters{.dev = TestSource::line({1.0}, 0.01), .seed = 3}),
         std::make_shared<PoissonNoise::Control>(
             PoissonNoise::Parameters{.mean = TestSource::constant(30.0), .seed = 3})});
}

}  // namespace
}  // namespace fuzzmoor::test
