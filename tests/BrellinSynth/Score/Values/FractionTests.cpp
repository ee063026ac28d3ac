// Exact time: normalisation, the arithmetic and its overflow rules against a
// 128-bit reference, and the exactness that keeps tuplets from drifting.
#include "BrellinSynth/Score/Values/Fraction.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <sstream>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// The one 64-bit value whose negation does not fit, which is why Fraction admits it neither as
// numerator nor as denominator.
constexpr std::int64_t minInt64 = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t maxInt64 = std::numeric_limits<std::int64_t>::max();

TEST(FractionTest, NormalisesSignsCommonFactorsAndZero) {
    struct Case {
        std::int64_t num, den, wantNum, wantDen;
    };
    // The sign ends up on the numerator and zero is stored as 0/1. For 6/-4 the common factor 2
    // gives 3/-2, stored as -3/2. The maxInt64 rows sit at the very edge of the permitted range.
    const Case cases[] = {
        {6, -4, -3, 2},
        {0, -5, 0, 1},
        {0, 7, 0, 1},
        {2, 4, 1, 2},
        {-9, -12, 3, 4},
        {maxInt64, maxInt64, 1, 1},
        {-maxInt64, 1, -maxInt64, 1},
        {1, -maxInt64, -1, maxInt64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.num << "/" << c.den);
        const Fraction f(c.num, c.den);
        EXPECT_EQ(f.num(), c.wantNum);
        EXPECT_EQ(f.den(), c.wantDen);
        // The checked form has to agree with the constructor on every valid pair.
        EXPECT_EQ(Fraction::checkedMake(c.num, c.den), f);
    }
    EXPECT_EQ(Fraction(2, 4), Fraction(1, 2));
    EXPECT_EQ(Fraction(), Fraction::zero);
    // A zero denominator or minInt64 on either side gives an empty result here, while the
    // constructor stops the program on the same pairs.
    for (const auto& [num, den] : {std::pair{std::int64_t{1}, std::int64_t{0}}, {minInt64, 1}, {1, minInt64}})
        EXPECT_EQ(Fraction::checkedMake(num, den), std::nullopt) << num << "/" << den;
}

TEST(FractionTest, GcdOfAbsoluteValues) {
    struct Case {
        std::int64_t a, b, gcd;
    };
    // The result is never negative, gcd(n, 0) is |n|, and gcd(0, 0) is 0 rather than an error.
    const Case cases[] = {{12, 18, 6},  {-12, 18, 6}, {12, -18, 6},       {7, 0, 7},
                          {0, -7, 7},   {0, 0, 0},    {maxInt64, 3, 1},
                          // Against powers of two, which take a shortcut.
                          {12, 8, 4},   {8, 12, 4},   {40, 8, 8},         {0, 16, 16},
                          {-48, 32, 16}, {5, 1, 1},   {maxInt64, std::int64_t{1} << 62, 1},
                          {std::int64_t{1} << 62, -(std::int64_t{1} << 62), std::int64_t{1} << 62}};
    for (const Case& c : cases) EXPECT_EQ(Fraction::gcd(c.a, c.b), c.gcd) << c.a << ", " << c.b;
}

TEST(FractionTest, ArithmeticOfTheWorkedExamples) {
    const Fraction sixth(1, 6), quarter(1, 4), half(1, 2);
    // Over the common denominator 12 this is 2/12 + 3/12.
    EXPECT_EQ(sixth + quarter, Fraction(5, 12));
    EXPECT_EQ(half - half, Fraction::zero);
    EXPECT_EQ(Fraction(2, 3) * Fraction(9, 4), Fraction(3, 2));
    EXPECT_EQ(Fraction::zero * Fraction(5, 7), Fraction::zero);
    EXPECT_EQ(Fraction(-1, 3) * Fraction(3, -1), Fraction::one);
    // 1/6 + 1/4 - 1/12 is 2/12 + 3/12 - 1/12 = 4/12, which must be reduced to 1/3 to compare
    // equal.
    Fraction running = sixth;
    running += quarter;
    running -= Fraction(1, 12);
    EXPECT_EQ(running, Fraction(1, 3));
    EXPECT_TRUE(Fraction(1, 3) < half);
    EXPECT_TRUE(half <= half && half >= half && !(half > half));
    EXPECT_DOUBLE_EQ(Fraction(-3, 8).doubleValue(), -0.375);
    std::ostringstream text;
    text << Fraction(-3, 8);
    EXPECT_EQ(text.str(), "-3/8");
}

TEST(FractionTest, OverflowIsEmptyFromTheCheckedFormsAndComparisonsStayExact) {
    const Fraction big(std::int64_t{1} << 62);
    // The sum is 2^63, just one more than maxInt64.
    EXPECT_EQ(Fraction::checkedAdd(big, big), std::nullopt);
    // -2^63 would be the sum, and the invariant keeps it out.
    EXPECT_EQ(Fraction::checkedSubtract(Fraction(-(std::int64_t{1} << 62)), big), std::nullopt);
    EXPECT_EQ(Fraction::checkedMultiply(Fraction(std::int64_t{1} << 32), Fraction(std::int64_t{1} << 31)), std::nullopt);
    // Cross products past 64 bits compare exactly.
    EXPECT_TRUE(big > Fraction(1, 3));
    // With m = maxInt64 the cross products are m^2 - 2m and m^2 - 2m + 1, a difference of one. As
    // doubles both fractions would round to 1.0 and look equal.
    EXPECT_TRUE(Fraction(maxInt64 - 2, maxInt64 - 1) < Fraction(maxInt64 - 1, maxInt64));
    // A common denominator past 64 bits (6q) whose sum cancels back into
    // range: 1/(2q) + (2^60 - 2)/(3q) = q/(6q) = 1/6, with q = 2^61 - 1 prime.
    const std::int64_t q = (std::int64_t{1} << 61) - 1;
    // Both inputs are valid by themselves, as 2q and 3q stay below 2^63; only the common
    // denominator 6q passes it. A sum that gave up before reducing would wrongly report overflow.
    const Fraction x(1, 2 * q), y((std::int64_t{1} << 60) - 2, 3 * q);
    EXPECT_EQ(Fraction::checkedAdd(x, y), Fraction(1, 6));
    EXPECT_EQ(x + y, Fraction(1, 6));
    EXPECT_EQ(Fraction(1, 6) - y, x);
}

/// a/b with |a|, b below 2^40, magnitudes spread over every bit length so
/// that sums and products land on both sides of the 64-bit line.
class RandomFractions {
public:
    /// Musical fractions have denominators of a power of two times 1, 3, 5 or 7.
    explicit RandomFractions(std::uint32_t seed, bool musical = false) : _random(seed), _musical(musical) {}

    Fraction next() {
        const std::int64_t num = magnitude() * (std::bernoulli_distribution(0.5)(_random) ? -1 : 1);
        // A magnitude can be 0, which is fine for the numerator but has to become 1 for the
        // denominator.
        if (!_musical) return Fraction(num, std::max<std::int64_t>(magnitude(), 1));
        // The largest denominator is 7 * 2^40, below 2^43, so the shift cannot overflow.
        const std::int64_t odd = std::array<std::int64_t, 4>{1, 3, 5, 7}[std::uniform_int_distribution<int>(0, 3)(_random)];
        return Fraction(num, odd << std::uniform_int_distribution<int>(0, 40)(_random));
    }

private:
    // The bit length is drawn first, then a value up to and including 2^bits. A single uniform
    // draw up to 2^40 would fall below 2^30 only about once in a thousand, and small fractions
    // would hardly be tried.
    std::int64_t magnitude() {
        const int bits = std::uniform_int_distribution<int>(0, 40)(_random);
        return std::uniform_int_distribution<std::int64_t>(0, (std::int64_t{1} << bits))(_random);
    }

    std::mt19937_64 _random;
    bool _musical;
};

/// The exact value in lowest terms, or absent when it breaks the invariant.
std::optional<Fraction> reference(__int128 num, __int128 den) {
    // The sign has to move first: the loop below needs a positive denominator, and the range check
    // then only has to bound it from above.
    if (den < 0) num = -num, den = -den;
    __int128 a = num < 0 ? -num : num, b = den;
    // Euclid's algorithm. As den is positive, a ends at 1 or more, so the divisions below are
    // defined; for 0/4 it ends at 4 and gives 0/1.
    while (b != 0) {
        const __int128 r = a % b;
        a = b;
        b = r;
    }
    num /= a;
    den /= a;
    // Checked only after reducing, because the range applies to lowest terms. The <= also shuts
    // out minInt64 itself.
    if (num <= minInt64 || num > maxInt64 || den > maxInt64) return std::nullopt;
    return Fraction(static_cast<std::int64_t>(num), static_cast<std::int64_t>(den));
}

// The generator is taken by value, so drawing here leaves the caller's copy untouched. The
// function returns void because the ASSERT macros return from it, which ends the run at the first
// mismatch.
void checkAgainstTheReference(RandomFractions random) {
    int emptySums = 0, emptyProducts = 0;
    for (int i = 0; i < 100000; ++i) {
        const Fraction x = random.next();
        const Fraction y = random.next();
        SCOPED_TRACE(testing::Message() << x << " and " << y);
        // Widened before multiplying: with numerators up to 2^40 and denominators below 2^43,
        // every product and sum below stays under 2^86, so the reference itself cannot overflow.
        const __int128 xn = x.num(), xd = x.den(), yn = y.num(), yd = y.den();

        const std::optional<Fraction> sum = reference(xn * yd + yn * xd, xd * yd);
        ASSERT_EQ(Fraction::checkedAdd(x, y), sum);
        // The operator stops the program on overflow, so it may run only when the reference has a
        // value. The same guard protects subtraction and multiplication.
        if (sum) {
            ASSERT_EQ(x + y, *sum);
        }
        const std::optional<Fraction> difference = reference(xn * yd - yn * xd, xd * yd);
        ASSERT_EQ(Fraction::checkedSubtract(x, y), difference);
        if (difference) {
            ASSERT_EQ(x - y, *difference);
        }
        const std::optional<Fraction> product = reference(xn * yn, xd * yd);
        ASSERT_EQ(Fraction::checkedMultiply(x, y), product);
        if (product) {
            ASSERT_EQ(x * y, *product);
        }
        emptySums += !sum;
        emptyProducts += !product;

        // Denominators are positive, so cross-multiplying keeps the order of the two fractions.
        const __int128 left = xn * yd, right = yn * xd;
        ASSERT_EQ(x < y, left < right);
        ASSERT_EQ(x <= y, left <= right);
        ASSERT_EQ(x > y, left > right);
        ASSERT_EQ(x >= y, left >= right);
        ASSERT_EQ(x == y, left == right);
    }
    // Both sides of the line were reached.
    EXPECT_GT(emptySums, 1000);
    EXPECT_LT(emptySums, 99000);
    EXPECT_GT(emptyProducts, 1000);
    EXPECT_LT(emptyProducts, 99000);
}

TEST(FractionPropertyTest, AgreesWithA128BitReferenceOverRandomPairs) {
    // The fixed seed makes a failing pair come back on the next run.
    for (const bool musical : {false, true}) {
        SCOPED_TRACE(musical ? "musical denominators" : "any denominators");
        checkAgainstTheReference(RandomFractions(20240517, musical));
    }
}

TEST(FractionTest, TupletsStayExactWhereDoublesDrift) {
    // Starts at zero by default construction. Each sum is reduced, so the denominator is only ever
    // 1 or 3 and cannot grow over the 3000 steps.
    Fraction thirds;
    double thirdsAsDoubles = 0.0;
    for (int i = 0; i < 3000; ++i) {
        thirds += Fraction(1, 3);
        thirdsAsDoubles += 1.0 / 3.0;
    }
    EXPECT_EQ(thirds, Fraction(1000));
    // 1/3 has no exact binary form, so each addition can round and the errors build up.
    EXPECT_NE(thirdsAsDoubles, 1000.0);

    Fraction fifths;
    double fifthsAsDoubles = 0.0;
    for (int i = 0; i < 1000000; ++i) {
        fifths += Fraction(1, 5);
        fifthsAsDoubles += 0.2;
    }
    EXPECT_EQ(fifths, Fraction(200000));
    EXPECT_NE(fifthsAsDoubles, 200000.0);
}

TEST(FractionTest, QuantisesRealsOntoTheTimeGrid) {
    EXPECT_EQ(Fraction::quantized(1.5), Fraction(3, 2));
    // The grid step is 1/1048576: 0.1 * 1048576 = 104857.6 rounds to 104858, and 104858/1048576
    // reduces to 52429/524288.
    EXPECT_EQ(Fraction::quantized(0.1), Fraction(52429, 524288));
    EXPECT_EQ(Fraction::quantized(-0.25), Fraction(-1, 4));
    // Half a grid step rounds away from zero.
    EXPECT_EQ(Fraction::quantized(0.5 / 1048576), Fraction(1, 1048576));
    EXPECT_EQ(Fraction::quantized(-0.5 / 1048576), Fraction(-1, 1048576));
}

TEST(FractionDeathTest, OutOfRangeFieldsStopTheProgram) {
    // In this style the child process runs the test again from its start instead of continuing
    // from a fork, so whatever precedes a death check is repeated there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(Fraction(1, 0), "Fraction: the denominator is zero");
    EXPECT_DEATH(Fraction(minInt64, 1), "Fraction: -9223372036854775808 has no 64-bit negation");
    EXPECT_DEATH(Fraction(1, minInt64), "Fraction: -9223372036854775808 has no 64-bit negation");
    EXPECT_DEATH(Fraction::gcd(minInt64, 2), "Fraction: -9223372036854775808 has no 64-bit negation");
}

TEST(FractionDeathTest, OverflowingArithmeticStopsTheProgramNamingTheOperation) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Fraction big(std::int64_t{1} << 62);
    // The expected text is a regular expression, so the plus sign is escaped here, as is the
    // asterisk further down.
    EXPECT_DEATH(big + big, "Fraction addition overflows 64 bits: 4611686018427387904/1 \\+ 4611686018427387904/1");
    EXPECT_DEATH(Fraction(-(std::int64_t{1} << 62)) - big,
                 "Fraction subtraction overflows 64 bits: -4611686018427387904/1 - 4611686018427387904/1");
    // The numerators multiply to 1; it is the denominator, 2^64, that no longer fits.
    EXPECT_DEATH(Fraction(1, std::int64_t{1} << 32) * Fraction(1, std::int64_t{1} << 32),
                 "Fraction multiplication overflows 64 bits: 1/4294967296 \\* 1/4294967296");
}

TEST(FractionDeathTest, QuantisingANonFiniteOrHugeRealStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(Fraction::quantized(std::numeric_limits<double>::quiet_NaN()), "Fraction: nan is not finite");
    // 1e300 is finite, but counted in grid steps it is far beyond 64 bits.
    EXPECT_DEATH(Fraction::quantized(1e300), "Fraction: 1e\\+300 is not finite or too large for the time grid");
}

}  // namespace
}  // namespace fuzzmoor::test
