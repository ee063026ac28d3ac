#include "BrellinSynth/Generators/Math/InlineExp.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

// The lane templates are instantiated here, past the header's own silencing;
// they are always inlined, so argument registers never matter.
#pragma GCC diagnostic ignored "-Wpsabi"

using brellin::DoubleLanes;
using brellin::inlineExpNonPositive;
using brellin::inlineExpNonPositiveLanes;

namespace {

std::int64_t ulpsBetween(double a, double b) {
    const std::int64_t d = std::bit_cast<std::int64_t>(a) - std::bit_cast<std::int64_t>(b);
    return d < 0 ? -d : d;
}

TEST(InlineExpTest, MatchesTheLibraryFromZeroThroughTheSubnormalsToZero) {
    std::vector<double> xs = {0.0, -0.0, -1e-300, -std::numeric_limits<double>::denorm_min(), -708.39, -708.4,
                              -744.44, -745.13, -745.14, -746.0, -1e6, -std::numeric_limits<double>::infinity()};
    for (double x = 0.0; x > -760.0; x -= 0.0731) xs.push_back(x);
    for (int e = -1074; e <= 9; ++e) xs.push_back(-std::ldexp(1.234, e));
    while (xs.size() % 4 != 0) xs.push_back(-1.0);
    for (std::size_t i = 0; i < xs.size(); i += 4) {
        DoubleLanes v = {xs[i], xs[i + 1], xs[i + 2], xs[i + 3]};
        inlineExpNonPositiveLanes(v);
        for (int l = 0; l < 4; ++l) {
            const double x = xs[i + l];
            const double got = inlineExpNonPositive(x);
            ASSERT_EQ(std::bit_cast<std::uint64_t>(v[l]), std::bit_cast<std::uint64_t>(got)) << x;
            const double want = std::exp(x);
            // A normal result within a few ulps; a subnormal one rounded once,
            // so within one step of the smallest subnormal.
            if (want >= std::numeric_limits<double>::min())
                ASSERT_LE(ulpsBetween(got, want), 2) << x << ": " << got << " vs " << want;
            else
                ASSERT_LE(std::fabs(got - want), std::numeric_limits<double>::denorm_min()) << x;
        }
    }
    EXPECT_EQ(inlineExpNonPositive(0.0), 1.0);
    EXPECT_EQ(inlineExpNonPositive(-800.0), 0.0);
    EXPECT_EQ(inlineExpNonPositive(-std::numeric_limits<double>::infinity()), 0.0);
    EXPECT_TRUE(std::isnan(inlineExpNonPositive(std::numeric_limits<double>::quiet_NaN())));
}

}  // namespace
