/*
 * Holds the array operations of vec to plain one-element arithmetic. Many of them are described by
 * Op records, built by doubleOps and floatOps, and each record goes through three checks: special
 * values, lengths and bounds, and running in place. Adding a record to either list is enough to
 * get all three. Operations that do not fit a record, such as addInto, the polar passes and the
 * matrix product, have tests of their own, some of which hold polynomial results to libm within an
 * absolute bound.
 */
#include "Platform/Vector.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace fuzzmoor::test {

namespace vec = platform::vec;

namespace {

template <class T>
using Limits = std::numeric_limits<T>;

// Same bits as one-element arithmetic would give, up to `maxUlps` units in the
// last place: any NaN matches any NaN, and a zero must keep its sign.
template <class T>
::testing::AssertionResult matches(T actual, T expected, int maxUlps) {
    using Bits = std::conditional_t<sizeof(T) == 8, std::int64_t, std::int32_t>;
    // NaN has to be settled first, because neither == nor a bit distance means anything for it. A
    // NaN on one side only enters this branch, fails the inner test and drops to the failure at
    // the end.
    if (std::isnan(expected) || std::isnan(actual)) {
        if (std::isnan(expected) && std::isnan(actual)) return ::testing::AssertionSuccess();
    } else if (expected == 0 || actual == 0) {
        // -0.0 == 0.0 is true, hence the sign test. Zero against a non-zero value fails whatever
        // maxUlps is, even against the neighbouring smallest subnormal.
        if (actual == expected && std::signbit(actual) == std::signbit(expected)) return ::testing::AssertionSuccess();
    } else if (std::signbit(actual) == std::signbit(expected)) {
        // Same sign: the bit patterns of neighbouring values differ by one.
        const auto a = std::bit_cast<Bits>(actual);
        const auto e = std::bit_cast<Bits>(expected);
        // Taking the smaller from the larger as unsigned cannot overflow. Negative values have
        // their patterns in reverse order, but the distance is the same. For float, 1 is
        // 0x3F800000 and the next value 0x3F800001: 1 apart.
        const auto distance = a > e ? std::uint64_t(a) - std::uint64_t(e) : std::uint64_t(e) - std::uint64_t(a);
        if (distance <= std::uint64_t(maxUlps)) return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "got " << actual << ", expected " << expected << " within " << maxUlps
                                         << " ulp";
}

// Values that every operation meets, special ones first.
template <class T>
std::vector<T> interestingValues() {
    const T inf = Limits<T>::infinity();
    // min() is the smallest normal number, so a third of it is a subnormal. Pairs squares this
    // list and withScalars makes one record per entry, so an added value multiplies the work in
    // both.
    return {Limits<T>::quiet_NaN(), inf, -inf, T(0), -T(0), Limits<T>::denorm_min(), -Limits<T>::denorm_min(),
            Limits<T>::min() / T(3), Limits<T>::min(), Limits<T>::max(), -Limits<T>::max(), T(1), T(-1),
            T(0.5), T(-2.5), T(2.5), T(3), T(0.1), T(7), T(-1e-30), T(1e30), T(3.14159265358979)};
}

// One operation as the tests drive it: up to two array operands (unary ones
// ignore `b`), and the one-element result it must match at sample index i.
template <class T>
struct Op {
    std::string name;
    // count may be zero or negative, and then no pointer may be read; out may be the same array as
    // a or b.
    std::function<void(const T* a, const T* b, T* out, int count)> run;
    std::function<T(T a, T b, int i)> expected;
    int maxUlps = 0;
    // Must be true for an operation that reads b: checkInPlace writes over b only when this is
    // set, so a wrong false would silently skip that half of the test.
    bool readsB = false;
};

// Makes one record per interesting value of the scalar. The lambdas copy run, expected and s,
// since they are called after this function has returned. std::to_string prints six decimals, so 0
// and the smallest subnormal get the same label.
template <class T>
std::vector<Op<T>> withScalars(const std::string& name, std::function<void(const T*, T, T*, int)> run,
                               std::function<T(T, T)> expected, int maxUlps = 0) {
    std::vector<Op<T>> ops;
    for (const T s : interestingValues<T>()) {
        ops.push_back({name + "(s=" + std::to_string(s) + ")",
                       [run, s](const T* a, const T*, T* out, int n) { run(a, s, out, n); },
                       [expected, s](T a, T, int) { return expected(a, s); }, maxUlps});
    }
    return ops;
}

template <class T>
void append(std::vector<Op<T>>& to, std::vector<Op<T>> more) {
    for (auto& op : more) to.push_back(std::move(op));
}

std::vector<Op<double>> doubleOps() {
    using D = double;
    // The order within a record is name, run, expected, maxUlps, readsB. Basic arithmetic,
    // rounding to whole numbers and square roots are held to 0 ulp; sine, cosine, exponential and
    // logarithm get 1, because two implementations may round the last bit differently.
    std::vector<Op<D>> ops = {
        {"add", [](const D* a, const D* b, D* o, int n) { vec::add(a, b, o, n); },
         [](D a, D b, int) { return a + b; }, 0, true},
        {"subtract", [](const D* a, const D* b, D* o, int n) { vec::subtract(a, b, o, n); },
         [](D a, D b, int) { return a - b; }, 0, true},
        {"multiply", [](const D* a, const D* b, D* o, int n) { vec::multiply(a, b, o, n); },
         [](D a, D b, int) { return a * b; }, 0, true},
        {"divide", [](const D* a, const D* b, D* o, int n) { vec::divide(a, b, o, n); },
         [](D a, D b, int) { return a / b; }, 0, true},
        {"absolute", [](const D* a, const D*, D* o, int n) { vec::absolute(a, o, n); },
         [](D a, D, int) { return std::fabs(a); }},
        {"ceiling", [](const D* a, const D*, D* o, int n) { vec::ceiling(a, o, n); },
         [](D a, D, int) { return std::ceil(a); }},
        {"floor", [](const D* a, const D*, D* o, int n) { vec::floor(a, o, n); },
         [](D a, D, int) { return std::floor(a); }},
        {"squareRoot", [](const D* a, const D*, D* o, int n) { vec::squareRoot(a, o, n); },
         [](D a, D, int) { return std::sqrt(a); }},
        {"sine", [](const D* a, const D*, D* o, int n) { vec::sine(a, o, n); },
         [](D a, D, int) { return std::sin(a); }, 1},
        {"cosine", [](const D* a, const D*, D* o, int n) { vec::cosine(a, o, n); },
         [](D a, D, int) { return std::cos(a); }, 1},
        {"exponential", [](const D* a, const D*, D* o, int n) { vec::exponential(a, o, n); },
         [](D a, D, int) { return std::exp(a); }, 1},
        {"naturalLogarithm", [](const D* a, const D*, D* o, int n) { vec::naturalLogarithm(a, o, n); },
         [](D a, D, int) { return std::log(a); }, 1},
        {"clear", [](const D*, const D*, D* o, int n) { vec::clear(o, n); }, [](D, D, int) { return 0.0; }},
    };
    append(ops, withScalars<D>("fill", [](const D*, D s, D* o, int n) { vec::fill(s, o, n); },
                               [](D, D s) { return s; }));
    append(ops, withScalars<D>("addScalar", [](const D* a, D s, D* o, int n) { vec::addScalar(a, s, o, n); }, [](D a, D s) { return a + s; }));
    append(ops, withScalars<D>("multiplyScalar", [](const D* a, D s, D* o, int n) { vec::multiplyScalar(a, s, o, n); }, [](D a, D s) { return a * s; }));
    append(ops, withScalars<D>("divideByScalar", [](const D* a, D s, D* o, int n) { vec::divideByScalar(a, s, o, n); }, [](D a, D s) { return a / s; }));
    append(ops, withScalars<D>("divideScalarBy", [](const D* a, D s, D* o, int n) { vec::divideScalarBy(s, a, o, n); },
                               [](D a, D s) { return s / a; }));
    // The factor and the addend each meet every value; the other one stays ordinary.
    append(ops, withScalars<D>("multiplyAdd(addend 0.25)",
                               [](const D* a, D s, D* o, int n) { vec::multiplyAdd(a, s, 0.25, o, n); },
                               [](D a, D s) { return a * s + 0.25; }, 1));
    // Both multiplyAdd groups get 1 ulp, which leaves room for a fused multiply and add that
    // rounds once where the plain expression rounds twice.
    append(ops, withScalars<D>("multiplyAdd(factor -3)",
                               [](const D* a, D s, D* o, int n) { vec::multiplyAdd(a, -3.0, s, o, n); },
                               [](D a, D s) { return a * -3.0 + s; }, 1));
    return ops;
}

std::vector<Op<float>> floatOps() {
    using F = float;
    // squaredMagnitude has to give the plain a * a + b * b at 0 ulp, with no scaling against
    // overflow, so 1e30 and 1 give infinity.
    std::vector<Op<F>> ops = {
        {"add", [](const F* a, const F* b, F* o, int n) { vec::add(a, b, o, n); },
         [](F a, F b, int) { return a + b; }, 0, true},
        {"clear", [](const F*, const F*, F* o, int n) { vec::clear(o, n); }, [](F, F, int) { return 0.0f; }},
        {"subtract", [](const F* a, const F* b, F* o, int n) { vec::subtract(a, b, o, n); },
         [](F a, F b, int) { return a - b; }, 0, true},
        {"multiply", [](const F* a, const F* b, F* o, int n) { vec::multiply(a, b, o, n); },
         [](F a, F b, int) { return a * b; }, 0, true},
        {"squareRoot", [](const F* a, const F*, F* o, int n) { vec::squareRoot(a, o, n); },
         [](F a, F, int) { return std::sqrt(a); }},
        {"squaredMagnitude", [](const F* a, const F* b, F* o, int n) { vec::squaredMagnitude(a, b, o, n); },
         [](F a, F b, int) { return a * a + b * b; }, 0, true},
    };
    // Moves a value by at most one period of 5. 3 becomes -2 and 7 becomes 2; 2.5 and -2.5 stay,
    // as both comparisons are strict; 1e30 gets a single subtraction and remains far outside. NaN
    // fails both comparisons and passes through.
    ops.push_back({"wrapOnce", [](const F* a, const F*, F* o, int n) { vec::wrapOnce(a, 2.5f, 5.0f, o, n); },
                   [](F a, F, int) { return a > 2.5f ? a - 5.0f : (a < -2.5f ? a + 5.0f : a); }});
    // The formula has no shortcuts at the ends. At fraction 0 an infinite b still gives NaN, from
    // 0 * inf, and at fraction 1 with a = 1e30 and b = 1 the result is 0, because b - a rounds to
    // -1e30. Fraction -2 extrapolates: 1 and 3 give -3.
    for (const F fraction : {0.0f, 0.5f, 1.0f, 0.3f, -2.0f}) {
        ops.push_back({"interpolate(" + std::to_string(fraction) + ")",
                       [fraction](const F* a, const F* b, F* o, int n) { vec::interpolate(a, b, fraction, o, n); },
                       [fraction](F a, F b, int) { return a + fraction * (b - a); }, 0, true});
    }
    append(ops, withScalars<F>("fill", [](const F*, F s, F* o, int n) { vec::fill(s, o, n); },
                               [](F, F s) { return s; }));
    append(ops, withScalars<F>("multiplyScalar", [](const F* a, F s, F* o, int n) { vec::multiplyScalar(a, s, o, n); }, [](F a, F s) { return a * s; }));
    // Ramps: a master-gain ramp from 0.25 to 1 over 512 samples, a falling
    // one, and starts and steps that are special values.
    const struct {
        F start, step;
    } ramps[] = {{0.25f, 0.75f / 512.0f}, {1.0f, -1.0f / 512.0f}, {-0.0f, 0.0f}, {Limits<F>::quiet_NaN(), 0.5f},
                 {0.5f, Limits<F>::infinity()}, {Limits<F>::max(), Limits<F>::max()}, {0.0f, Limits<F>::denorm_min()}};
    // Start -0 with step 0 gives +0, because -0 + 0 is +0. An infinite step gives NaN at sample 0
    // and infinity from sample 1 on; max with step max overflows at sample 1. The last ramp climbs
    // through subnormals, so flushing them to zero would show.
    for (const auto r : ramps) {
        // Built by appending: g++ 12 warns falsely on "(" + std::string&&.
        std::string suffix(1, '(');
        suffix.append(std::to_string(r.start)).append(", ").append(std::to_string(r.step)).append(")");
        // Each sample comes from its index, so rounding errors do not build up as in a running
        // sum: sample 256 of the first ramp is 0.25 + 256 * 0.75 / 512 = 0.625. r is copied
        // because the loop variable is gone when the record runs.
        ops.push_back({"ramp" + suffix, [r](const F*, const F*, F* o, int n) { vec::ramp(r.start, r.step, o, n); },
                       [r](F, F, int i) { return r.start + F(i) * r.step; }, 1});
        ops.push_back({"rampMultiply" + suffix,
                       [r](const F* a, const F*, F* o, int n) { vec::rampMultiply(a, r.start, r.step, o, n); },
                       [r](F a, F, int i) { return a * (r.start + F(i) * r.step); }, 1});
    }
    return ops;
}

// Every pair of interesting values, laid out as operand arrays a and b.
template <class T>
struct Pairs {
    std::vector<T> a, b;
    // The first value is held while the second runs through the list: 22 values give 484 pairs, in
    // both orders, as subtraction and division need.
    Pairs() {
        const auto values = interestingValues<T>();
        for (const T x : values)
            for (const T y : values) {
                a.push_back(x);
                b.push_back(y);
            }
    }
};

// Reads a and b after the operation has run, so it is only valid when the output went to a
// separate array. EXPECT lets it go on and report every failing index.
template <class T>
void checkAgainstOneElement(const Op<T>& op, const T* a, const T* b, const T* out, int count) {
    for (int i = 0; i < count; ++i)
        EXPECT_TRUE(matches(out[i], op.expected(a[i], b[i], i), op.maxUlps))
            << op.name << " at " << i << " of " << a[i] << ", " << b[i];
}

template <class T>
void checkSpecialValues(const std::vector<Op<T>>& ops) {
    const Pairs<T> p;
    const int n = int(p.a.size());
    for (const auto& op : ops) {
        // Prefilled with 42 so that a skipped element does not pass as a correct zero, which is
        // all that clear should leave.
        std::vector<T> out(p.a.size(), T(42));
        op.run(p.a.data(), p.b.data(), out.data(), n);
        checkAgainstOneElement(op, p.a.data(), p.b.data(), out.data(), n);
    }
}

// Short, odd and full block lengths at aligned and unaligned starts: the
// vector body and its scalar tail both run, and nothing past `count` (or
// before the start) is written. Counts of 0 or below touch no array at all.
template <class T>
void checkLengthsAndBounds(const std::vector<Op<T>>& ops) {
    // With 8 spare elements on each side and an offset of at most 1, at least 7 remain behind the
    // run. A write of up to 7 elements too many stays inside the array and shows as a lost
    // sentinel.
    constexpr int guard = 8;
    constexpr T sentinel = T(-12345);
    for (const auto& op : ops) {
        op.run(nullptr, nullptr, nullptr, 0);
        op.run(nullptr, nullptr, nullptr, -3);
        for (const int count : {1, 2, 3, 5, 8, 13, 64, 511, 512}) {
            for (const int offset : {0, 1}) {
                std::vector<T> a(count + 2 * guard), b(a.size()), out(a.size(), sentinel);
                for (std::size_t i = 0; i < a.size(); ++i) {
                    // The steps are exact in float as well. Periods of 29 and 13 keep neighbours
                    // different, so a result in the wrong position shows, and b passes through 0,
                    // which brings in division by zero.
                    a[i] = T(0.75) + T(i % 29) * T(0.125);
                    b[i] = T(1.5) - T(i % 13) * T(0.25);
                }
                T* o = out.data() + guard + offset;
                op.run(a.data() + guard + offset, b.data() + guard + offset, o, count);
                checkAgainstOneElement(op, a.data() + guard + offset, b.data() + guard + offset, o, count);
                for (std::size_t i = 0; i < out.size(); ++i) {
                    // For count 3 and offset 1 the array has 19 elements: 9, 10 and 11 belong to
                    // the operation, while 0 to 8 and 12 to 18 must still hold the sentinel.
                    const bool written = i >= std::size_t(guard + offset) && i < std::size_t(guard + offset + count);
                    if (!written) {
                        ASSERT_EQ(out[i], sentinel) << op.name << " wrote index " << i << " at count " << count;
                    }
                }
            }
        }
    }
}

// The output may be the very array of an input.
template <class T>
void checkInPlace(const std::vector<Op<T>>& ops) {
    const Pairs<T> p;
    const int n = int(p.a.size());
    for (const auto& op : ops) {
        // This result is the reference for the in-place runs, which must agree with it at 0 ulp
        // even where op.maxUlps allows 1. Those runs work on copies, because they overwrite an
        // input and p is shared by all records.
        std::vector<T> separate(p.a.size());
        op.run(p.a.data(), p.b.data(), separate.data(), n);

        std::vector<T> overA = p.a;
        op.run(overA.data(), p.b.data(), overA.data(), n);
        for (int i = 0; i < n; ++i) ASSERT_TRUE(matches(overA[i], separate[i], 0)) << op.name << " over a at " << i;

        if (!op.readsB) continue;
        std::vector<T> overB = p.b;
        op.run(p.a.data(), overB.data(), overB.data(), n);
        for (int i = 0; i < n; ++i) ASSERT_TRUE(matches(overB[i], separate[i], 0)) << op.name << " over b at " << i;
    }
}

}  // namespace

TEST(VectorTest, DoubleOpsMatchOneElementArithmeticOnSpecialValues) {
    checkSpecialValues(doubleOps());
}

TEST(VectorTest, FloatOpsMatchOneElementArithmeticOnSpecialValues) {
    checkSpecialValues(floatOps());
}

TEST(VectorTest, DoubleOpsWriteExactlyTheirCount) {
    checkLengthsAndBounds(doubleOps());
}

TEST(VectorTest, FloatOpsWriteExactlyTheirCount) {
    checkLengthsAndBounds(floatOps());
}

TEST(VectorTest, OpsRunInPlace) {
    checkInPlace(doubleOps());
    checkInPlace(floatOps());
}

TEST(VectorTest, OperandOrderFollowsParameterNames) {
    const double minuend[] = {5.0}, subtrahend[] = {3.0}, dividend[] = {6.0}, divisor[] = {4.0};
    double out[1];
    vec::subtract(minuend, subtrahend, out, 1);
    EXPECT_EQ(out[0], 2.0);
    vec::divide(dividend, divisor, out, 1);
    EXPECT_EQ(out[0], 1.5);
    vec::divideByScalar(dividend, 4.0, out, 1);
    EXPECT_EQ(out[0], 1.5);
    vec::divideScalarBy(6.0, divisor, out, 1);
    EXPECT_EQ(out[0], 1.5);
    vec::multiplyAdd(dividend, 0.5, -1.0, out, 1);
    EXPECT_EQ(out[0], 2.0);
}

TEST(VectorTest, AddIntoAccumulatesIntoDestination) {
    const Pairs<float> p;
    const int n = int(p.a.size());
    std::vector<float> destination = p.b;
    vec::addInto(p.a.data(), destination.data(), n);
    for (int i = 0; i < n; ++i) ASSERT_TRUE(matches(destination[i], p.b[i] + p.a[i], 0)) << i;

    // Two writers on one bus sum; a zero count leaves it alone.
    std::vector<float> bus(512, 0.0f), first(512, 0.25f), second(512, 0.5f);
    vec::addInto(first.data(), bus.data(), 512);
    vec::addInto(second.data(), bus.data(), 512);
    vec::addInto(second.data(), bus.data(), 0);
    for (const float x : bus) ASSERT_EQ(x, 0.75f);
}

TEST(VectorTest, ConvertToFloatRoundsToNearest) {
    const double values[] = {0.1,
                             -0.0,
                             1.0 + 0x1p-24,             // a tie: to even, so 1
                             1.0 + 0x1p-24 + 0x1p-40,   // just above the tie: up
                             double(Limits<float>::max()) * 2.0,
                             -1e300,
                             1e-40,   // a float subnormal
                             1e-50,   // below every float: +0
                             -1e-50,  // and -0
                             Limits<double>::quiet_NaN(),
                             -Limits<double>::infinity()};
    // Pairs with values by position. n comes from values alone, so a new value needs its expected
    // result in the same place, or the loop reads past the end here.
    const float expected[] = {0.1f,
                              -0.0f,
                              1.0f,
                              1.0f + 0x1p-23f,
                              Limits<float>::infinity(),
                              -Limits<float>::infinity(),
                              1e-40f,
                              0.0f,
                              -0.0f,
                              Limits<float>::quiet_NaN(),
                              -Limits<float>::infinity()};
    constexpr int n = int(std::size(values));
    float out[n];
    vec::convertToFloat(values, out, n);
    for (int i = 0; i < n; ++i) EXPECT_TRUE(matches(out[i], expected[i], 0)) << "at " << i;
}

TEST(VectorTest, MasterGainRampReachesTargetAtNextBlock) {
    // A gain moving from p to g over one block: sample k gets p + k (g - p) / n.
    constexpr int n = 512;
    const float p = 0.2f, g = 0.8f;
    std::vector<float> ones(n, 1.0f), gains(n), ramp(n);
    // Multiplying by ones makes rampMultiply give the gain itself. The step is 0.6 / 512, so
    // sample 256 is 0.5 and sample 511 is one step short of 0.8; the next block can then start at
    // g without repeating a value.
    vec::rampMultiply(ones.data(), p, (g - p) / float(n), gains.data(), n);
    vec::ramp(p, (g - p) / float(n), ramp.data(), n);
    EXPECT_EQ(gains[0], p);
    EXPECT_TRUE(matches(gains[n / 2], (p + g) / 2.0f, 1));
    EXPECT_TRUE(matches(gains[n - 1], g - (g - p) / float(n), 1));
    for (int k = 1; k < n; ++k) ASSERT_GT(gains[k], gains[k - 1]) << k;
    // Both functions must evaluate the ramp alike down to the last bit, so a change to the
    // rounding of one has to be made in the other.
    for (int k = 0; k < n; ++k) ASSERT_EQ(gains[k], ramp[k]) << k;
}

TEST(VectorTest, Exp10MatchesPowersOfTen) {
    const double inf = Limits<double>::infinity();
    // 0.1 and 0.01 have no exact binary form and get 1 ulp. 1e309 exceeds the largest double,
    // about 1.8e308, and gives infinity; 1e-320 is a subnormal that must survive; 1e-330 lies
    // below the smallest one and gives 0.
    const struct {
        double x, expected;
        int maxUlps;
    } cases[] = {
        {0.0, 1.0, 0},    {-0.0, 1.0, 0},  {1.0, 10.0, 0},  {2.0, 100.0, 0},  {-1.0, 0.1, 1},
        {-2.0, 0.01, 1},  {0.5, std::sqrt(10.0), 1},      {-6.0 / 20.0, 0.501187233627272285, 1},
        {308.0, 1e308, 1}, {309.0, inf, 0}, {-330.0, 0.0, 0}, {-320.0, 1e-320, 1},
        {inf, inf, 0},    {-inf, 0.0, 0},  {Limits<double>::quiet_NaN(), Limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) EXPECT_TRUE(matches(platform::exp10(c.x), c.expected, c.maxUlps)) << c.x;
}

TEST(VectorTest, SinCosMatchesSineAndCosine) {
    for (const double angle : interestingValues<double>()) {
        const auto sc = platform::sinCos(angle);
        EXPECT_TRUE(matches(sc.sine, std::sin(angle), 1)) << angle;
        EXPECT_TRUE(matches(sc.cosine, std::cos(angle), 1)) << angle;
    }
    const auto negativeZero = platform::sinCos(-0.0);
    EXPECT_TRUE(matches(negativeZero.sine, -0.0, 0));
    EXPECT_EQ(negativeZero.cosine, 1.0);
}

// The polar passes are polynomials, not libm: held to libm's float results
// over a dense sweep and at the special values (zeros of either sign in every
// quadrant, infinities, NaN), and writing exactly their count at every
// length. Angles within 5e-7 rad, sines and cosines within 1e-7.
TEST(VectorTest, PolarPassesStayWithinTheirBoundsOfLibm) {
    using F = float;
    const F inf = Limits<F>::infinity(), nan = Limits<F>::quiet_NaN();
    std::vector<F> y, x;
    for (int i = 0; i < 20000; ++i) {
        // Spirals over six decades of magnitude: every octant, steep and flat.
        const double angle = 0.001 * i * 7.0, radius = std::pow(10.0, -3.0 + 6.0 * (i % 97) / 96.0);
        y.push_back(F(radius * std::sin(angle)));
        x.push_back(F(radius * std::cos(angle)));
    }
    for (const F a : {0.0f, -0.0f, 1.0f, -1.0f, inf, -inf, nan, 1e-30f, -3e30f})
        for (const F b : {0.0f, -0.0f, 1.0f, -1.0f, inf, -inf, nan, 1e-30f, -3e30f}) {
            y.push_back(a);
            x.push_back(b);
        }
    std::vector<F> angle(y.size());
    vec::arcTangent2(y.data(), x.data(), angle.data(), int(y.size()));
    for (std::size_t i = 0; i < y.size(); ++i) {
        const F expected = std::atan2(y[i], x[i]);
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(angle[i])) << y[i] << ", " << x[i];
            continue;
        }
        ASSERT_NEAR(angle[i], expected, 5e-7) << "atan2(" << y[i] << ", " << x[i] << ")";
        // Zeros keep libm's signs and half-planes exactly.
        if (y[i] == 0.0f || std::isinf(x[i]) || std::isinf(y[i])) {
            // The absolute bound alone would accept +0 for -0; matches does not. atan2(-0, 1) has
            // to be -0 here, and angles for infinite inputs must be within one float step of
            // libm's.
            ASSERT_TRUE(matches(angle[i], expected, 1)) << "atan2(" << y[i] << ", " << x[i] << ")";
        }
    }

    std::vector<F> in;
    for (int i = -30000; i <= 30000; ++i) in.push_back(F(i) * 0.00137f);
    // The order matters: the sin(-0) check below finds -0 by its place, tenth from the end. A
    // value added after it shifts that index.
    for (const F a : {0.0f, -0.0f, 8191.9f, -8192.0f, 8192.5f, 1e6f, -3e30f, inf, -inf, nan, 1e-30f}) in.push_back(a);
    std::vector<F> sine(in.size()), cosine(in.size());
    vec::sineCosine(in.data(), sine.data(), cosine.data(), int(in.size()));
    for (std::size_t i = 0; i < in.size(); ++i) {
        const F s = std::sin(in[i]), c = std::cos(in[i]);
        if (std::isnan(s)) {
            EXPECT_TRUE(std::isnan(sine[i]) && std::isnan(cosine[i])) << in[i];
            continue;
        }
        ASSERT_NEAR(sine[i], s, 1e-7) << "sin " << in[i];
        ASSERT_NEAR(cosine[i], c, 1e-7) << "cos " << in[i];
    }
    EXPECT_TRUE(matches(sine[sine.size() - 10], -0.0f, 0)) << "sin(-0)";

    // Short, odd and long runs at unaligned starts write exactly their count.
    constexpr int guard = 8;
    constexpr F sentinel = -12345.0f;
    for (const int count : {1, 3, 7, 8, 9, 17, 1023}) {
        // b has two roles: x input of arcTangent2, then cosine output of sineCosine. The calls
        // must keep this order, or the first would read cosines. Its fill of -0.25 doubles as the
        // sentinel for the cosine.
        std::vector<F> a(count + 2 * guard, 0.5f), b(a.size(), -0.25f), o1(a.size(), sentinel), o2(a.size(), sentinel);
        vec::arcTangent2(a.data() + guard + 1, b.data() + guard + 1, o1.data() + guard + 1, count);
        vec::sineCosine(a.data() + guard + 1, o2.data() + guard + 1, b.data() + guard + 1, count);
        for (std::size_t i = 0; i < a.size(); ++i) {
            const bool written = i >= std::size_t(guard + 1) && i < std::size_t(guard + 1 + count);
            ASSERT_EQ(o1[i] == sentinel, !written) << "atan2 at " << i << " of " << count;
            ASSERT_EQ(o2[i] == sentinel, !written) << "sin at " << i << " of " << count;
            if (!written) {
                ASSERT_EQ(b[i], -0.25f) << "cos at " << i << " of " << count;
            }
        }
    }
}

// The single-precision sine is a polynomial too: near libm over the range a
// phase accumulator reaches between its reductions, libm's own beyond the
// reduction's range, and the same in place.
TEST(VectorTest, SineStaysWithinItsBoundOfLibmAndRunsInPlace) {
    using F = float;
    const F inf = Limits<F>::infinity(), nan = Limits<F>::quiet_NaN();
    std::vector<F> in;
    for (int i = -400000; i <= 400000; ++i) in.push_back(F(i) * 0.01024f);
    // Two checks below index from the end: -0 is 13th from last and the smallest subnormal second
    // from last. Keep those places when adding values.
    for (const F a : {0.0f, -0.0f, 4096.0f, -4096.0f, 8191.9f, 8192.5f, -1e6f, 3e30f, inf, -inf, nan, 1e-30f,
                      Limits<F>::denorm_min(), Limits<F>::max()})
        in.push_back(a);
    std::vector<F> out(in.size());
    vec::sine(in.data(), out.data(), int(in.size()));
    double worst = 0.0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const F expected = std::sin(in[i]);
        if (std::isnan(expected)) {
            ASSERT_TRUE(std::isnan(out[i])) << in[i];
            continue;
        }
        // Beyond 8192 in either direction the result must be libm's own, bit for bit; 8191.9 and
        // 8192.5 sit on either side of that limit.
        if (std::fabs(in[i]) > 8192.0f) {
            ASSERT_TRUE(matches(out[i], expected, 0)) << in[i];
        }
        worst = std::max(worst, std::fabs(double(out[i]) - double(expected)));
        // This wider bound stops at the first bad sample and prints its input; the tighter 5e-7 is
        // applied afterwards to the largest error of the whole sweep.
        ASSERT_NEAR(out[i], expected, 2e-6) << "sin " << in[i];
    }
    EXPECT_LT(worst, 5e-7);
    EXPECT_TRUE(matches(out[in.size() - 13], -0.0f, 0)) << "sin(-0)";
    // The sine of so small an input is the input itself, so a flush to zero fails here.
    EXPECT_TRUE(matches(out[in.size() - 2], Limits<F>::denorm_min(), 0));

    std::vector<F> inPlace = in;
    vec::sine(inPlace.data(), inPlace.data(), int(inPlace.size()));
    for (std::size_t i = 0; i < in.size(); ++i) ASSERT_TRUE(matches(inPlace[i], out[i], 0)) << in[i];
}

TEST(VectorTest, MatrixMultiplyGivesTheRowMajorProductAndNothingForAnEmptySize) {
    // (2 x 3) times (3 x 4), against the sums written out.
    const std::vector<double> a = {1, 2, 3, -4, 0.5, 6};
    // Rows lie one after another, so b[4] starts the second row of b. The top left element of the
    // product is 1 * 1 + 2 * 3 + 3 * 0 = 7, and the one below it -4 * 1 + 0.5 * 3 + 6 * 0 = -2.5.
    const std::vector<double> b = {1, 0, -1, 2, 3, 0.25, 5, -2, 0, 7, 1, 0.5};
    std::vector<double> out(8, -9.0);
    vec::matrixMultiply(a.data(), b.data(), out.data(), 2, 3, 4);
    std::vector<double> expected(8);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 4; ++j)
            expected[i * 4 + j] = (a[i * 3] * b[j] + a[i * 3 + 1] * b[4 + j]) + a[i * 3 + 2] * b[8 + j];
    EXPECT_EQ(out, expected);
    // Six inner rows (a group of four, then two) read from and written into
    // rows wider than the product.
    std::vector<double> a6(2 * 6), b6(6 * 7), out6(2 * 9, -9.0);
    for (std::size_t k = 0; k < a6.size(); ++k) a6[k] = 0.25 * static_cast<double>(k) - 1.0;
    for (std::size_t k = 0; k < b6.size(); ++k) b6[k] = std::sin(static_cast<double>(k));
    // The last two arguments are the row strides of b6 and out6. Each product row has 5 columns
    // but lies in a row of 9, so columns 5 to 8 must keep their -9.
    vec::matrixMultiply(a6.data(), b6.data(), out6.data(), 2, 6, 5, 7, 9);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 9; ++j) {
            double sum = 0.0;
            for (int p = 0; p < 6; ++p) sum = p == 0 ? a6[i * 6] * b6[j] : sum + a6[i * 6 + p] * b6[p * 7 + j];
            EXPECT_NEAR(out6[i * 9 + j], j < 5 ? sum : -9.0, j < 5 ? 1e-15 : 0.0) << i << " " << j;
        }
    // An inner size of 0 leaves the output alone too. The mathematical product would be a 2 x 4
    // matrix of zeros, so a caller who wants zeros has to clear the output first.
    for (const auto [rows, inner, columns] : {std::array{0, 3, 4}, std::array{2, 0, 4}, std::array{2, 3, 0}}) {
        std::vector<double> untouched(8, -9.0);
        vec::matrixMultiply(a.data(), b.data(), untouched.data(), rows, inner, columns);
        EXPECT_EQ(untouched, std::vector<double>(8, -9.0));
    }
}

}  // namespace fuzzmoor::test
