/*
 * Checks gendyDraw bit for bit: for each distribution kind, the step it returns and the generator
 * state it leaves behind. Steps replays the xorshift sequence on its own, and the formulas in
 * kindCases turn its uniforms into the expected step. The parameterised test walks both from one
 * seed and compares value and state after each draw, so an extra, missing or swapped uniform shows
 * at once. The remaining tests pin the edges: parameter zero, the smallest beta shape, the sign
 * bit and the bounds of expRand.
 */
#include "BrellinSynth/Generators/Stochastic/GendyDraw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Serves as the floor under logarithms and divisors: log(0) would be minus infinity, while the log
// of this value is about -744.
constexpr double e = std::numeric_limits<double>::denorm_min();
constexpr double pi = std::numbers::pi;
constexpr double inf = std::numeric_limits<double>::infinity();

/// The uniforms and top bits a state word gives, step by step, worked out
/// apart from the generator.
class Steps {
public:
    // The state must not be 0, because the shifts and XORs map 0 to itself and the sequence would
    // stand still.
    explicit Steps(std::uint64_t state) : _state(state) {}
    // Steps first, then scales the new state by 2^-64. The conversion to double rounds, so a state
    // close to 2^64 gives exactly 1.0; the formulas therefore have to cope with both ends of the
    // range.
    double u() {
        _state ^= _state << 13;
        _state ^= _state >> 7;
        _state ^= _state << 17;
        return static_cast<double>(_state) * 0x1p-64;
    }
    // Spends one whole step: u() is called for its effect on the state and its value is dropped.
    double sign() {
        u();
        return (_state >> 63) != 0 ? -1.0 : 1.0;
    }
    // Lends the current state to a BrellinRandom. The steps taken on that copy do not come back by
    // themselves, so a caller must pass its final state to setState.
    BrellinRandom random() const {
        BrellinRandom r;
        r.setState(_state);
        return r;
    }
    std::uint64_t state() const { return _state; }
    void setState(std::uint64_t s) { _state = s; }

private:
    std::uint64_t _state;
};

struct KindCase {
    DistributionKind kind;
    const char* name;
    /// The step for parameter a (> 0) drawn from `s`.
    std::function<double(Steps& s, double a)> expected;
};

// However many steps the gamma draw takes, copying the state back lets the next draw carry on
// where it ended.
double gammaOn(Steps& s, double shape) {
    BrellinRandom r = s.random();
    const double g = r.gamma(shape);
    s.setState(r.state());
    return g;
}

// The results are compared for exact equality, so the order of operations in each formula counts:
// rearranging 2 * a * u * u - a could change the last bit.
const std::vector<KindCase>& kindCases() {
    static const std::vector<KindCase> cases{
        {DistributionKind::uniform, "uniform", [](Steps& s, double a) { return 2 * a * s.u() - a; }},
        {DistributionKind::lpRand, "lpRand", [](Steps& s, double a) { const double u = s.u(); return 2 * a * u * u - a; }},
        {DistributionKind::hpRand, "hpRand", [](Steps& s, double a) { const double u = s.u(); return a - 2 * a * u * u; }},
        {DistributionKind::meanRand, "meanRand",
         [](Steps& s, double a) { const double u1 = s.u(); const double u2 = s.u(); return 2 * a * (u1 + u2) / 2 - a; }},
        {DistributionKind::expRand, "expRand",
         [](Steps& s, double a) {
             // The sign is drawn in a statement of its own, before the magnitude; swapping the two
             // would hand each the other's state.
             const double sign = s.sign();
             // The magnitude runs from the smaller to the larger of a and 1/a: 0.5 to 2 for a =
             // 0.5, and exactly 1 for a = 1.
             const double lo = std::max(std::min(a, 1 / a), e), hi = std::max(std::max(a, 1 / a), e);
             return sign * lo * std::pow(hi / lo, std::max(s.u(), e));
         }},
        {DistributionKind::exponential, "exponential",
         [](Steps& s, double a) { const double sign = s.sign(); return sign * -std::log(std::max(s.u(), e)) / std::max(1 / a, e); }},
        {DistributionKind::gamma, "gamma", [](Steps& s, double a) { const double sign = s.sign(); return sign * gammaOn(s, a); }},
        {DistributionKind::laplace, "laplace",
         [](Steps& s, double a) {
             // The two halves meet at 0 when u = 0.5. With a = 1, u = 0.25 gives log(0.5), about
             // -0.693, and u = 0.75 gives +0.693.
             const double u = s.u();
             return u < 0.5 ? a * std::log(2 * std::max(u, e)) : -a * std::log(2 * std::max(1 - u, e));
         }},
        {DistributionKind::alaplace, "alaplace",
         [](Steps& s, double a) {
             const double u = s.u();
             // This is what 1 - 0.7 yields in doubles; writing 0.3 would give other bits and break
             // the exact comparison.
             const double q = 0.30000000000000004;
             return u < 0.7 ? (a / 0.7) * std::log(std::max(u / 0.7, e)) : -(a / q) * std::log(std::max((1 - u) / q, e));
         }},
        {DistributionKind::hcos, "hcos", [](Steps& s, double a) { return std::asin(2 * s.u() - 1) * (a / pi); }},
        {DistributionKind::logistic, "logistic",
         [](Steps& s, double a) { const double x = std::min(std::max(s.u(), e), 1.0); return a * std::log(x / (1 - x)); }},
        {DistributionKind::poisson, "poisson",
         [](Steps& s, double a) {
             const double sign = s.sign();
             BrellinRandom r = s.random();
             const double n = r.poisson(a);
             s.setState(r.state());
             // For a = 3 a count of 6 becomes 2; for a below 1 the count stays whole.
             return sign * n / std::max(1.0, a);
         }},
        {DistributionKind::arcsin, "arcsin", [](Steps& s, double a) { return a * std::sin(pi * s.u() - pi / 2); }},
        {DistributionKind::betaRand, "betaRand",
         [](Steps& s, double a) {
             // Two statements fix which gamma draw comes first, which a single expression would
             // leave to the compiler.
             const double g1 = gammaOn(s, std::max(a, 1e-6));
             const double g2 = gammaOn(s, std::max(a, 1e-6));
             return a * (2 * g1 / std::max(g1 + g2, e) - 1);
         }},
        {DistributionKind::cauchy, "cauchy",
         [](Steps& s, double a) { const double x = std::min(std::max(s.u(), e), 1.0); return a * std::tan(pi * (x - 0.5)); }},
        {DistributionKind::gauss, "gauss",
         [](Steps& s, double a) {
             // Declarators in one declaration are evaluated left to right, so u1 is surely the
             // earlier uniform.
             const double u1 = s.u(), u2 = s.u();
             return a * std::sqrt(-2 * std::log(std::max(u1, e))) * std::cos(2 * pi * u2);
         }},
    };
    return cases;
}

class GendyDrawKindTest : public testing::TestWithParam<KindCase> {};

// Each kind takes its uniforms in the table's order from the one state word,
// scales by |p|, and leaves the state where its last step put it.
TEST_P(GendyDrawKindTest, DrawsItsUniformsInOrderAndScalesByTheParameter) {
    const KindCase& c = GetParam();
    // The negative value proves that only |p| counts, and 1e-7 lies under the 1e-6 floor of the
    // beta shape.
    for (const double p : {0.5, -3.0, 1.0, 1e-7}) {
        BrellinRandom random(0x9E3779B97F4A7C15ULL);
        Steps steps(random.state());
        for (int k = 0; k < 200; ++k) {
            const double got = gendyDraw(c.kind, random, p);
            const double want = c.expected(steps, std::fabs(p));
            ASSERT_EQ(got, want) << "p " << p << ", draw " << k;
            ASSERT_EQ(random.state(), steps.state()) << "p " << p << ", draw " << k;
        }
    }
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, GendyDrawKindTest, testing::ValuesIn(kindCases()),
                         [](const testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

TEST(GendyDrawTest, ParameterZeroScalesAsTheLeastPositiveDouble) {
    for (const KindCase& c : kindCases()) {
        SCOPED_TRACE(c.name);
        BrellinRandom random(12345);
        int nonZeroPoisson = 0;
        for (int k = 0; k < 5000; ++k) {
            const double step = gendyDraw(c.kind, random, 0.0);
            switch (c.kind) {
                // The least positive double divided by pi rounds to 0, so the whole product
                // vanishes.
                case DistributionKind::hcos: ASSERT_EQ(step, 0.0); break;
                // Here 1/a overflows to infinity, and so does the upper bound of the magnitude.
                case DistributionKind::expRand: ASSERT_EQ(std::fabs(step), inf); break;
                case DistributionKind::poisson:
                    ASSERT_TRUE(step == 0.0 || std::fabs(step) == 1.0) << step;
                    nonZeroPoisson += step != 0.0;
                    break;
                default: ASSERT_LT(std::fabs(step), 1e-300) << "draw " << k;
            }
        }
        if (c.kind == DistributionKind::poisson) {
            EXPECT_LT(nonZeroPoisson, 30);  // about 1 in 1000
        }
    }
}

TEST(GendyDrawTest, BetaBelowItsSmallestShapeUsesIt) {
    BrellinRandom random(777);
    Steps steps(random.state());
    // Only the shape is raised to 1e-6; the outer scale stays 1e-9.
    const double a = 1e-9;
    const double g1 = gammaOn(steps, 1e-6);
    const double g2 = gammaOn(steps, 1e-6);
    EXPECT_EQ(gendyDraw(DistributionKind::betaRand, random, -a), a * (2 * g1 / std::max(g1 + g2, e) - 1));
}

// The sign draw is one step whose new state's top bit tells the sign. Worked
// out by hand: from 2^46 the step sets bits 63, 59, 56, 52, 46 and 39; from 1
// it gives 0x40822041, top bit clear.
TEST(GendyDrawTest, SignFollowsTheTopBitOfTheStepsNewState) {
    EXPECT_EQ(BrellinRandom::step(std::uint64_t{1} << 46), 0x8910408000000000ULL);
    // Traced: 1 becomes 0x2001 after the left shift by 13, 0x2041 after the right shift by 7, and
    // 0x40822041 after the left shift by 17.
    EXPECT_EQ(BrellinRandom::step(1), 0x40822041ULL);
    // Poisson is signed too, but its count can be 0, which no strict comparison would accept.
    for (const DistributionKind kind : {DistributionKind::expRand, DistributionKind::exponential, DistributionKind::gamma}) {
        BrellinRandom negative(std::uint64_t{1} << 46);
        EXPECT_LT(gendyDraw(kind, negative, 2.0), 0.0);
        BrellinRandom positive(1);
        EXPECT_GT(gendyDraw(kind, positive, 2.0), 0.0);
    }
}

TEST(GendyDrawTest, ExpRandMagnitudeStaysWithinItsBounds) {
    BrellinRandom random(99);
    for (int k = 0; k < 2000; ++k) {
        // The magnitude is 0.25 * 16^u, so u = 0.5 gives 1.
        const double m = std::fabs(gendyDraw(DistributionKind::expRand, random, 4.0));
        ASSERT_GE(m, 0.25);
        ASSERT_LE(m, 4.0);
    }
}

}  // namespace
}  // namespace fuzzmoor::test
