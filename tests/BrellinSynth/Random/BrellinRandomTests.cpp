/*
 * Pins down a 64-bit xorshift generator, the distributions drawn from it and the shared instance
 * that several threads may use. The first tests fix the raw step, the conversion to a double, long
 * jumps and seeding; the later ones build on these to predict states and draws exactly.
 * Distributions are checked in two ways: bit for bit against an equivalent draw from an equally
 * seeded generator, and statistically against closed-form moments. The shared generator is then
 * compared with a plain one, both call by call and under eight competing threads. Seeds are fixed
 * in these comparisons, so a failure repeats.
 */
#include "BrellinSynth/Random/BrellinRandom.h"
#include "BrellinSynth/Random/DistributionKind.h"
#include "BrellinSynth/Random/SharedRandom.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <latch>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr std::uint64_t fixedSeed = 0x0123456789ABCDEFULL;
// The smallest positive double. Draws that need a parameter above zero fall back to it, for
// example gamma with a NaN or negative shape.
constexpr double tiny = std::numeric_limits<double>::denorm_min();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double pi = std::numbers::pi;

using Draw = std::function<double(BrellinRandom&)>;

// Undoes one xorshift step, so a test can pick the state a draw lands on.
std::uint64_t undoShiftLeft(std::uint64_t y, int k) {
    std::uint64_t x = y;
    // Solves y = x ^ (x << k) by repeated substitution. The first guess has the lowest k bits
    // right and each pass fixes k more: for k = 13, five passes cover 13 * 6 = 78 bits, enough for
    // 64.
    for (int i = 0; i < 64 / k + 1; ++i) x = y ^ (x << k);
    return x;
}
std::uint64_t undoShiftRight(std::uint64_t y, int k) {
    std::uint64_t x = y;
    // The mirror of the left shift: here the highest k bits are right at first and correctness
    // spreads downwards. For k = 7, ten passes cover 77 bits.
    for (int i = 0; i < 64 / k + 1; ++i) x = y ^ (x >> k);
    return x;
}
std::uint64_t stateBefore(std::uint64_t next) {
    // The forward step shifts left by 13, right by 7, then left by 17, so the inverses are applied
    // in the opposite order.
    return undoShiftLeft(undoShiftRight(undoShiftLeft(next, 17), 7), 13);
}

TEST(BrellinRandomTest, UnitFollowsTheXorshiftStepAndScalesByTwoToTheMinus64) {
    BrellinRandom random(1);
    const double u = random.unit();
    // From 1, the left shift by 13 gives 8193, the right shift by 7 gives 8257, and the left shift
    // by 17 gives 8257 * 131072 + 8257 = 1082269761.
    EXPECT_EQ(random.state(), 1082269761u);
    EXPECT_EQ(u, 1082269761.0 * 0x1p-64);
    EXPECT_NEAR(u, 5.867e-11, 1e-14);

    // The conversion rounds to nearest: the states just below 2^64 give exactly 1.
    BrellinRandom top(stateBefore(~std::uint64_t{0}));
    EXPECT_EQ(top.unit(), 1.0);
    EXPECT_EQ(top.state(), ~std::uint64_t{0});

    BrellinRandom many(fixedSeed);
    for (int i = 0; i < 100000; ++i) {
        const double v = many.unit();
        // A nonzero state never steps to zero, so the range is open at 0 and closed at 1. Draws
        // that take a logarithm of the unit value rely on the lower bound.
        ASSERT_GT(v, 0.0);
        ASSERT_LE(v, 1.0);
    }
}

// The draws convert without the cast's branch; every state must still give
// the cast's correctly rounded double, ties to even included.
TEST(BrellinRandomTest, TheBranchFreeConversionMatchesTheCastBitForBit) {
    constexpr std::uint64_t top = std::uint64_t{1} << 63;
    // Above 2^53 not every integer has a double. 2^53 + 1 is a tie that goes down to 2^53, while
    // 2^53 + 3 goes up to 2^53 + 4. From 2^63 on the spacing is 2048, so top + 1024 ties down to
    // top, top + 1025 rounds up to top + 2048, and top + 3072 ties up to top + 4096.
    const std::uint64_t edges[] = {0,        1,          (std::uint64_t{1} << 53) + 1, (std::uint64_t{1} << 53) + 3,
                                   top - 1,  top,        top + 1,
                                   top + 1024,  // a tie between two doubles: to even
                                   top + 1025, top + 3072, ~std::uint64_t{0}, ~std::uint64_t{0} - 1024,
                                   0xFFFFFFFF00000000ULL, 0x00000000FFFFFFFFULL};
    for (const std::uint64_t x : edges)
        EXPECT_EQ(BrellinRandom::exactDouble(x), static_cast<double>(x)) << std::hex << x;
    BrellinRandom states(fixedSeed);
    for (int i = 0; i < 1000000; ++i) {
        states.unit();
        // The draw is made only to advance the generator; its state supplies the 64-bit test
        // pattern.
        const std::uint64_t x = states.state();
        ASSERT_EQ(BrellinRandom::exactDouble(x), static_cast<double>(x)) << std::hex << x;
    }
}

TEST(BrellinRandomTest, AJumpLandsWhereTheStepsWould) {
    const std::uint64_t starts[] = {1, fixedSeed, ~std::uint64_t{0}, std::uint64_t{1} << 63};
    const std::uint64_t jumps[] = {0, 1, 2, 3, 63, 64, 255, 256, 300, 1000, 65537};
    for (const std::uint64_t start : starts) {
        for (const std::uint64_t n : jumps) {
            std::uint64_t x = start;
            // Plain stepping is the reference here, so the jump lengths in this table have to stay
            // small enough to walk one by one.
            for (std::uint64_t i = 0; i < n; ++i) x = BrellinRandom::step(x);
            ASSERT_EQ(BrellinRandom::jumped(start, n), x) << std::hex << start << std::dec << " by " << n;
        }
        // The period is 2^64 - 1, so a jump of that length comes back and
        // one of 2^64 - 2 lands one step short: the high powers are right too.
        EXPECT_EQ(BrellinRandom::jumped(start, ~std::uint64_t{0}), start) << std::hex << start;
        // The jump of 2^64 - 2 stops one step before the start, and the extra step closes the
        // cycle.
        EXPECT_EQ(BrellinRandom::step(BrellinRandom::jumped(start, ~std::uint64_t{0} - 1)), start) << std::hex << start;
        // Lengths too long to walk are checked by composition: two jumps of 2^40 must equal one of
        // 2^41.
        EXPECT_EQ(BrellinRandom::jumped(BrellinRandom::jumped(start, std::uint64_t{1} << 40), std::uint64_t{1} << 40),
                  BrellinRandom::jumped(start, std::uint64_t{1} << 41));
    }
    // Zero lies outside the cycle: shifting and xoring zero gives zero, however long the jump.
    EXPECT_EQ(BrellinRandom::jumped(0, 12345), 0u);
}

TEST(BrellinRandomTest, ZeroSeedsBecomeTheFixedReplacementAndStateWritesAreKept) {
    const std::uint64_t replacement = 0xDEADBEEFCAFE1337ULL;
    BrellinRandom zero(0);
    BrellinRandom fixed(replacement);
    // A zero state would repeat forever, so the constructor and reseed both swap a zero seed for
    // this constant.
    EXPECT_EQ(zero.state(), replacement);
    for (int i = 0; i < 16; ++i) ASSERT_EQ(zero.unit(), fixed.unit());

    BrellinRandom reseeded(fixedSeed);
    reseeded.reseed(0);
    EXPECT_EQ(reseeded.state(), replacement);
    reseeded.reseed(42);
    EXPECT_EQ(reseeded.state(), 42u);
    // Unlike reseed, setState stores exactly what it is given, zero included. Code that wants the
    // replacement has to go through reseed.
    reseeded.setState(0);
    EXPECT_EQ(reseeded.state(), 0u);

    EXPECT_NE(BrellinRandom().state(), 0u);
    // The size leaves room for the 64-bit state and nothing else, so no spare value can be cached
    // between draws.
    static_assert(sizeof(BrellinRandom) == 8);
}

// Both draws run from the same seed; they must give bit-identical sequences
// and leave the same state (so they consumed the same number of uniforms).
struct SameSequenceCase {
    std::string name;
    Draw first;
    Draw second;
};

// Each row pairs a call using a default, a clamp or a swapped argument order with the plain call
// it must equal. For example, the gauss kind given 2 and 10 draws with mean 10 and deviation 2,
// while the gauss method takes the mean first.
TEST(BrellinRandomTest, DrawsThatMustGiveTheSameSequence) {
    const std::vector<SameSequenceCase> cases{
        {"poisson above 30 draws as 30", [](BrellinRandom& r) { return r.poisson(50); },
         [](BrellinRandom& r) { return r.poisson(30); }},
        {"poisson +inf draws as 30", [](BrellinRandom& r) { return r.poisson(inf); },
         [](BrellinRandom& r) { return r.poisson(30); }},
        {"poisson below 0.001 draws as 0.001", [](BrellinRandom& r) { return r.poisson(0.0005); },
         [](BrellinRandom& r) { return r.poisson(0.001); }},
        {"poisson NaN draws as 0.001", [](BrellinRandom& r) { return r.poisson(nan); },
         [](BrellinRandom& r) { return r.poisson(0.001); }},
        {"gamma NaN draws as the smallest shape", [](BrellinRandom& r) { return r.gamma(nan); },
         [](BrellinRandom& r) { return r.gamma(tiny); }},
        {"gamma of a negative shape draws as the smallest shape", [](BrellinRandom& r) { return r.gamma(-3); },
         [](BrellinRandom& r) { return r.gamma(tiny); }},
        {"gauss kind takes the deviation first",
         [](BrellinRandom& r) { return sample(DistributionKind::gauss, 2, 10, std::nullopt, std::nullopt, r); },
         [](BrellinRandom& r) { return r.gauss(10, 2); }},
        {"betaRand defaults both shapes to 2",
         [](BrellinRandom& r) { return sample(DistributionKind::betaRand, 0.5, 4, std::nullopt, std::nullopt, r); },
         [](BrellinRandom& r) { return r.beta(0.5, 4, 2, 2); }},
        {"cauchy without parA may be negative",
         [](BrellinRandom& r) { return sample(DistributionKind::cauchy, 1, 3, std::nullopt, std::nullopt, r); },
         [](BrellinRandom& r) { return r.cauchy(1, 3, false); }},
        {"cauchy with parA 0 may be negative",
         [](BrellinRandom& r) { return sample(DistributionKind::cauchy, 1, 3, 0.0, std::nullopt, r); },
         [](BrellinRandom& r) { return r.cauchy(1, 3, false); }},
        {"cauchy with parA above 0 is folded",
         [](BrellinRandom& r) { return sample(DistributionKind::cauchy, 1, 3, 0.25, std::nullopt, r); },
         [](BrellinRandom& r) { return r.cauchy(1, 3, true); }},
        {"exponential range takes a low of 0 as the smallest subnormal",
         [](BrellinRandom& r) { return r.exponentialRange(0, 8); },
         [](BrellinRandom& r) { return r.exponentialRange(tiny, 8); }},
        {"laplace uses the magnitude of its scale", [](BrellinRandom& r) { return r.laplace(-2); },
         [](BrellinRandom& r) { return r.laplace(2); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BrellinRandom a(fixedSeed);
        BrellinRandom b(fixedSeed);
        for (int i = 0; i < 2000; ++i) {
            const double x = c.first(a);
            const double y = c.second(b);
            // Comparing bits tells 0.0 from -0.0 and lets two identical NaNs match, which == would
            // not.
            ASSERT_EQ(std::bit_cast<std::uint64_t>(x), std::bit_cast<std::uint64_t>(y)) << "draw " << i;
        }
        EXPECT_EQ(a.state(), b.state());
    }
}

// The list is kept by hand. A kind added to the enum is left out of the tests that loop over it
// until it is added here.
constexpr DistributionKind allKinds[] = {
    DistributionKind::uniform,  DistributionKind::lpRand,      DistributionKind::hpRand,
    DistributionKind::meanRand, DistributionKind::expRand,     DistributionKind::exponential,
    DistributionKind::gamma,    DistributionKind::laplace,     DistributionKind::alaplace,
    DistributionKind::hcos,     DistributionKind::logistic,    DistributionKind::poisson,
    DistributionKind::arcsin,   DistributionKind::betaRand,    DistributionKind::cauchy,
    DistributionKind::gauss,
};

TEST(BrellinRandomTest, ValueIsSampleOnTheGeneratorsOwnState) {
    for (const DistributionKind kind : allKinds) {
        SCOPED_TRACE(static_cast<int>(kind));
        BrellinRandom a(fixedSeed);
        BrellinRandom b(fixedSeed);
        // A NaN never compares equal to itself, so these parameters must give an ordinary number
        // for every kind.
        for (int i = 0; i < 200; ++i)
            ASSERT_EQ(a.value(kind, 1.5, 4, 3.0, 0.5), sample(kind, 1.5, 4, 3.0, 0.5, b));
        EXPECT_EQ(a.state(), b.state());
    }
}

// Sample moments against the closed forms. The seed is fixed; each tolerance is
// five standard errors for the draw count (the variance's from the excess
// kurtosis), so a wrong formula shows and a right one never trips.
struct MomentCase {
    std::string name;
    Draw draw;
    double mean;
    double variance;
    // Fourth central moment over the squared variance, minus 3, so the normal distribution has 0.
    // It is used only to size the tolerance on the variance.
    double excessKurtosis;
};

TEST(BrellinRandomTest, SampleMomentsMatchTheDistributions) {
    const double halfPi2 = (pi / 2) * (pi / 2);
    // The angle has density cos(t) / 2 between -pi/2 and pi/2, whose mean square is (pi/2)^2 - 2,
    // about 0.467.
    const double hcosVarianceUnit = halfPi2 - 2;  // of asin(v), v uniform on [-1, 1]
    // This is the plain kurtosis, built from the fourth moment (pi/2)^4 - 12 (pi/2)^2 + 24; the
    // half-cosine row below subtracts the 3.
    const double hcosKurtosis = (halfPi2 * halfPi2 - 12 * halfPi2 + 24) / (hcosVarianceUnit * hcosVarianceUnit);
    const double q = 1 - 0.7;
    // These are the moments of two exponential tails with weights and rates 0.7 and 0.3. Their
    // means, 0.7 / 0.7 and 0.3 / 0.3, cancel to 0, and the variance is 2 / 0.7 + 2 / 0.3, about
    // 9.52.
    const double alaplaceVariance = 2 * (1 / 0.7 + 1 / q);
    const double alaplaceFourth = 24 * (1 / std::pow(0.7, 3) + 1 / std::pow(q, 3));
    // The low-biased row has the moments of 2 + 3u^2 for uniform u: mean 2 + 3/3 = 3 and variance
    // 9 * (1/5 - 1/9) = 9 * 4/45. The high-biased row mirrors it, and the mean-biased row has
    // those of an average of two uniforms.
    const std::vector<MomentCase> cases{
        {"uniform", [](BrellinRandom& r) { return r.uniform(2, 5); }, 3.5, 0.75, -1.2},
        {"low-biased", [](BrellinRandom& r) { return r.lowBiased(2, 5); }, 3, 9 * 4.0 / 45, -6.0 / 7},
        {"high-biased", [](BrellinRandom& r) { return r.highBiased(2, 5); }, 4, 9 * 4.0 / 45, -6.0 / 7},
        {"mean-biased", [](BrellinRandom& r) { return r.meanBiased(2, 5); }, 3.5, 9 / 24.0, -0.6},
        {"exponential", [](BrellinRandom& r) { return r.exponential(4); }, 0.25, 1 / 16.0, 6},
        {"gamma 0.5", [](BrellinRandom& r) { return r.gamma(0.5); }, 0.5, 0.5, 12},
        {"gamma 1", [](BrellinRandom& r) { return r.gamma(1); }, 1, 1, 6},
        {"gamma 3", [](BrellinRandom& r) { return r.gamma(3); }, 3, 3, 2},
        {"laplace", [](BrellinRandom& r) { return r.laplace(1.5); }, 0, 2 * 1.5 * 1.5, 3},
        {"asymmetric laplace", [](BrellinRandom& r) { return r.asymmetricLaplace(1); }, 0, alaplaceVariance,
         alaplaceFourth / (alaplaceVariance * alaplaceVariance) - 3},
        {"half-cosine", [](BrellinRandom& r) { return r.halfCosine(3); }, 0, 9 * hcosVarianceUnit / (pi * pi),
         hcosKurtosis - 3},
        {"logistic", [](BrellinRandom& r) { return r.logistic(2); }, 0, 4 * pi * pi / 3, 1.2},
        {"poisson 4", [](BrellinRandom& r) { return r.poisson(4); }, 4, 4, 0.25},
        {"arcsine", [](BrellinRandom& r) { return r.arcsin(3); }, 0, 9 / 2.0, -1.5},
        {"beta 2 2", [](BrellinRandom& r) { return r.beta(0, 1, 2, 2); }, 0.5, 0.05, -6.0 / 7},
        {"beta 2 5 scaled",
         [](BrellinRandom& r) { return r.beta(-1, 3, 2, 5); }, -1 + 4 * 2 / 7.0, 16 * 10 / (49.0 * 8),
         6 * (9.0 * 8 - 10 * 9) / (10 * 9.0 * 10)},
        {"gauss", [](BrellinRandom& r) { return r.gauss(2, 10); }, 2, 100, 0},
        {"gauss kind", [](BrellinRandom& r) { return sample(DistributionKind::gauss, 2, 10, {}, {}, r); }, 10, 4,
         0},
    };
    constexpr int n = 200000;
    // The draws are stored because the variance pass needs the finished mean. One buffer serves
    // all rows and is overwritten in full each time.
    std::vector<double> draws(n);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BrellinRandom random(fixedSeed);
        for (double& d : draws) d = c.draw(random);
        double sum = 0;
        for (const double d : draws) sum += d;
        const double mean = sum / n;
        double squares = 0;
        for (const double d : draws) squares += (d - mean) * (d - mean);
        const double variance = squares / (n - 1);
        // For the uniform row this allows 5 * sqrt(0.75 / 200000), about 0.0097.
        EXPECT_NEAR(mean, c.mean, 5 * std::sqrt(c.variance / n));
        // The standard error of a sample variance is the variance times sqrt((2 + excess kurtosis)
        // / n). For the uniform row the tolerance is 5 * 0.75 * sqrt(0.8 / 200000) = 0.0075.
        EXPECT_NEAR(variance, c.variance, 5 * c.variance * std::sqrt((2 + c.excessKurtosis) / n));
    }
}

TEST(BrellinRandomTest, ExponentialRangeStaysFiniteOverRangesWhoseRatioOverflows) {
    constexpr int n = 100000;
    struct Range {
        double low;
        double high;
    };
    // Dividing high by low overflows in both ranges: 1 over the smallest subnormal, and 1e300 /
    // 1e-300 = 1e600.
    for (const Range range : {Range{0, 1}, Range{1e-300, 1e300}}) {
        SCOPED_TRACE(range.low);
        // The draw replaces a low of 0 in the same way, so this is the true lower bound and its
        // logarithm is finite.
        const double l = std::max(range.low, tiny);
        const double logLow = std::log(l);
        const double logHigh = std::log(range.high);
        BrellinRandom random(fixedSeed);
        double logSum = 0;
        for (int i = 0; i < n; ++i) {
            const double x = random.exponentialRange(range.low, range.high);
            ASSERT_TRUE(std::isfinite(x)) << "draw " << i;
            ASSERT_GE(x, l);
            ASSERT_LE(x, range.high);
            logSum += std::log(x);
        }
        // Log-uniform: the logarithm is uniform between the two ends.
        const double width = logHigh - logLow;
        // A uniform value has deviation width / sqrt(12), and the mean of n draws is narrower by
        // sqrt(n). For the range from 0 to 1 the width is about 744, which allows about 3.4 around
        // the middle.
        EXPECT_NEAR(logSum / n, (logLow + logHigh) / 2, 5 * width / std::sqrt(12.0 * n));
    }

    // Where the ratio is finite the draw is l * (h / l)^u, to the bit.
    BrellinRandom random(fixedSeed);
    // Both generators start alike and each draw uses one uniform, so the second one supplies the u
    // that the first has just used.
    BrellinRandom uniforms(fixedSeed);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(random.exponentialRange(2, 200), 2 * std::pow(100.0, uniforms.unit()));
}

TEST(BrellinRandomTest, TheLogisticDrawOfExactlyOneStaysFinite) {
    // The all-ones state converts to exactly 1; start one step before it.
    constexpr std::uint64_t allOnes = ~std::uint64_t{0};
    // With a period of 2^64 - 1, jumping 2^64 - 2 steps forward is the same as going one step
    // back.
    BrellinRandom random(BrellinRandom::jumped(allOnes, allOnes - 1));
    const double x = random.logistic(1.0);
    // Confirms that the draw really landed on the all-ones state; otherwise the finite result
    // would prove nothing.
    ASSERT_EQ(random.state(), allOnes);
    // With u = 1 the formula log(u / (1 - u)) would divide by zero. The draw behaves as if u were
    // 1 - 2^-53, the largest double below 1, which gives about 36.7.
    EXPECT_EQ(x, std::log((1.0 - 0x1p-53) / 0x1p-53));
    // Every other draw is untouched.
    BrellinRandom a(fixedSeed);
    BrellinRandom u(fixedSeed);
    for (int i = 0; i < 1000; ++i) {
        const double c = u.unit();
        ASSERT_EQ(a.logistic(2.0), 2.0 * std::log(c / (1.0 - c)));
    }
}

TEST(BrellinRandomTest, BoundsOfHalfCosineAndCauchy) {
    BrellinRandom random(fixedSeed);
    bool negativeCauchy = false;
    for (int i = 0; i < 100000; ++i) {
        // The width's sign alternates because only its magnitude may matter: 3 and -3 are both
        // bounded by 3 / 2.
        const double h = random.halfCosine(i % 2 == 0 ? 3.0 : -3.0);
        ASSERT_LE(std::fabs(h), 1.5);
        ASSERT_GE(sample(DistributionKind::cauchy, 0, 2, 1.0, std::nullopt, random), 0.0);
        // The flag collects over all rounds. One negative draw is enough to show that leaving out
        // the parameter does not fold the result.
        negativeCauchy |= sample(DistributionKind::cauchy, 0, 2, std::nullopt, std::nullopt, random) < 0;
    }
    EXPECT_TRUE(negativeCauchy);
}

TEST(BrellinRandomTest, EveryDrawEndsWhateverItsParameters) {
    // NaN and infinities must never leave a draw looping or recursing; the
    // test would time out if one did. Results are whatever the formulas give.
    const double values[] = {nan, inf, -inf, 0.0, 1.0};
    BrellinRandom random(fixedSeed);
    // Sixteen kinds, 625 parameter combinations and 20 draws each make 200000 calls on one running
    // generator. The results are discarded because many are NaN or infinite by design of the
    // inputs.
    for (const DistributionKind kind : allKinds)
        for (const double x : values)
            for (const double y : values)
                for (const double a : values)
                    for (const double b : values)
                        for (int i = 0; i < 20; ++i) (void)sample(kind, x, y, a, b, random);
    SUCCEED();
}

TEST(BrellinRandomTest, DrawsNeverAllocate) {
    BrellinRandom random(fixedSeed);
    double sink = 0;
    {
        AllocationGuard guard;
        // The sum keeps the results in use, and it is inspected only after the guard's scope has
        // closed.
        for (const DistributionKind kind : allKinds)
            for (int i = 0; i < 1000; ++i) sink += random.value(kind, 0.5, 4, 3.0, 2.0);
    }
    EXPECT_TRUE(std::isfinite(sink));
}

TEST(SharedRandomTest, EightThreadsDrawExactlyTheSingleThreadedSequence) {
    constexpr int threads = 8;
    constexpr int perThread = 20000;
    SharedRandom& shared = BrellinRandom::shared();
    // This is the process-wide instance, so whatever earlier tests drew from it must be wiped out
    // before comparing.
    shared.reseed(fixedSeed);

    std::vector<std::vector<double>> drawn(threads);
    std::latch start(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // Reserving up front keeps push_back from reallocating between draws. The outer vector
        // already has its final size, so each worker can append to its own element without
        // touching another's.
        drawn[t].reserve(perThread);
        workers.emplace_back([&, t] {
            // No worker draws until all eight have arrived, which makes their draws overlap
            // instead of running thread after thread.
            start.arrive_and_wait();
            for (int i = 0; i < perThread; ++i) drawn[t].push_back(shared.unit());
        });
    }
    for (auto& w : workers) w.join();

    std::vector<double> merged;
    for (const auto& d : drawn) merged.insert(merged.end(), d.begin(), d.end());
    std::vector<double> expected;
    BrellinRandom single(fixedSeed);
    for (int i = 0; i < threads * perThread; ++i) expected.push_back(single.unit());
    // How the threads interleave changes from run to run, so only the set of 160000 values is
    // comparable. A draw lost or handed out twice would still show after sorting.
    std::sort(merged.begin(), merged.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(merged, expected);
}

TEST(SharedRandomTest, EachOperationDrawsAsTheSameOperationOnAPlainGenerator) {
    struct Forwarded {
        std::string name;
        std::function<double(SharedRandom&)> shared;
        Draw plain;
    };
    const std::vector<Forwarded> cases{
        {"unit", [](SharedRandom& s) { return s.unit(); }, [](BrellinRandom& r) { return r.unit(); }},
        {"value", [](SharedRandom& s) { return s.value(DistributionKind::betaRand, 1, 2, 3.0, 4.0); },
         [](BrellinRandom& r) { return r.value(DistributionKind::betaRand, 1, 2, 3.0, 4.0); }},
        {"uniform", [](SharedRandom& s) { return s.uniform(1, 2); }, [](BrellinRandom& r) { return r.uniform(1, 2); }},
        {"lowBiased", [](SharedRandom& s) { return s.lowBiased(1, 2); },
         [](BrellinRandom& r) { return r.lowBiased(1, 2); }},
        {"highBiased", [](SharedRandom& s) { return s.highBiased(1, 2); },
         [](BrellinRandom& r) { return r.highBiased(1, 2); }},
        {"meanBiased", [](SharedRandom& s) { return s.meanBiased(1, 2); },
         [](BrellinRandom& r) { return r.meanBiased(1, 2); }},
        {"exponentialRange", [](SharedRandom& s) { return s.exponentialRange(1, 2); },
         [](BrellinRandom& r) { return r.exponentialRange(1, 2); }},
        {"exponential", [](SharedRandom& s) { return s.exponential(3); },
         [](BrellinRandom& r) { return r.exponential(3); }},
        {"gamma", [](SharedRandom& s) { return s.gamma(0.7); }, [](BrellinRandom& r) { return r.gamma(0.7); }},
        {"laplace", [](SharedRandom& s) { return s.laplace(3); }, [](BrellinRandom& r) { return r.laplace(3); }},
        {"asymmetricLaplace", [](SharedRandom& s) { return s.asymmetricLaplace(3); },
         [](BrellinRandom& r) { return r.asymmetricLaplace(3); }},
        {"halfCosine", [](SharedRandom& s) { return s.halfCosine(3); },
         [](BrellinRandom& r) { return r.halfCosine(3); }},
        {"logistic", [](SharedRandom& s) { return s.logistic(3); }, [](BrellinRandom& r) { return r.logistic(3); }},
        {"poisson", [](SharedRandom& s) { return s.poisson(3); }, [](BrellinRandom& r) { return r.poisson(3); }},
        {"arcsin", [](SharedRandom& s) { return s.arcsin(3); }, [](BrellinRandom& r) { return r.arcsin(3); }},
        {"beta", [](SharedRandom& s) { return s.beta(1, 2, 3, 4); },
         [](BrellinRandom& r) { return r.beta(1, 2, 3, 4); }},
        {"cauchy", [](SharedRandom& s) { return s.cauchy(1, 2, true); },
         [](BrellinRandom& r) { return r.cauchy(1, 2, true); }},
        {"gauss", [](SharedRandom& s) { return s.gauss(1, 2); }, [](BrellinRandom& r) { return r.gauss(1, 2); }},
    };
    SharedRandom shared(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reseeding for each row makes the rows independent, and it overrides the seed given at
        // construction.
        shared.reseed(fixedSeed);
        BrellinRandom plain(fixedSeed);
        for (int i = 0; i < 50; ++i) ASSERT_EQ(c.shared(shared), c.plain(plain));
    }
    shared.reseed(0);
    BrellinRandom replacement(0xDEADBEEFCAFE1337ULL);
    // The first draw stands for the state here: equal values show that the shared generator
    // replaces a zero seed just as the plain one does.
    EXPECT_EQ(shared.unit(), replacement.unit());
}

TEST(SharedRandomTest, RandomIsTheOneSharedInstance) {
    EXPECT_EQ(&*Random, &BrellinRandom::shared());
    EXPECT_EQ(Random.operator->(), &BrellinRandom::shared());
    Random->reseed(fixedSeed);
    BrellinRandom plain(fixedSeed);
    EXPECT_EQ(BrellinRandom::shared().unit(), plain.unit());
    // The previous line drew through the other name, so this must be the second value of the
    // sequence. A separate instance behind either name would break the match.
    EXPECT_EQ(Random->unit(), plain.unit());
}

}  // namespace
}  // namespace fuzzmoor::test
