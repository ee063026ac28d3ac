#include "BrellinSynth/Generators/Math/InlineTanh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

// inlineTanhLanes's templates are instantiated at the end of this file, past
// the header's own silencing; they are always inlined, so the registers a
// vector argument would travel in never matter.
#pragma GCC diagnostic ignored "-Wpsabi"

using brellin::DoubleLanes;
using brellin::inlineTanh;
using brellin::inlineTanhLanes;

namespace {

// Distance in representable doubles (both sides finite or both equal).
std::int64_t ulpsBetween(double a, double b) {
    const auto ordered = [](double d) {
        const auto i = std::bit_cast<std::int64_t>(d);
        return i < 0 ? std::numeric_limits<std::int64_t>::min() - i : i;
    };
    const std::int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

constexpr std::int64_t maxUlps = 4;

void expectCloseToLibrary(double x) {
    ASSERT_LE(ulpsBetween(inlineTanh(x), std::tanh(x)), maxUlps)
        << "x = " << x << ": " << inlineTanh(x) << " vs " << std::tanh(x);
}

}  // namespace

TEST(InlineTanhTest, WithinFourUlpsOfTheLibraryOverTheWholeRange) {
    std::mt19937_64 random(5);
    // Where the curve bends (and where the range reduction switches k) densely,
    // then every magnitude and sign through raw bit patterns: subnormals, the
    // linear region, the clamp near 25 and the huge values.
    std::uniform_real_distribution<double> bend(-30.0, 30.0);
    for (int i = 0; i < 400000; ++i) expectCloseToLibrary(bend(random));
    std::uniform_real_distribution<double> nearZero(-0.6, 0.6);
    for (int i = 0; i < 400000; ++i) expectCloseToLibrary(nearZero(random));
    for (int i = 0; i < 400000; ++i) {
        const double x = std::bit_cast<double>(random());
        if (!std::isnan(x)) expectCloseToLibrary(x);
    }
    for (double x = std::numeric_limits<double>::denorm_min(); x < 1e300; x = std::max(x * 1.37, std::nextafter(x, 1e300))) {
        expectCloseToLibrary(x);
        expectCloseToLibrary(-x);
    }
    // Each side of every switch of the reduction's k and of the clamp.
    for (int k = 0; k <= 75; ++k) {
        const double a = (k + 0.5) * std::numbers::ln2 / 2.0;
        for (const double x : {std::nextafter(a, 0.0), a, std::nextafter(a, 100.0)}) expectCloseToLibrary(x);
    }
    for (const double x : {std::nextafter(25.0, 0.0), 25.0, std::nextafter(25.0, 100.0), 19.0, 22.0})
        expectCloseToLibrary(x);
}

TEST(InlineTanhTest, SpecialValuesAsTheLibraryGivesThem) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double tiny = std::numeric_limits<double>::denorm_min();
    constexpr double smallest = std::numeric_limits<double>::min();
    const struct {
        double x;
        double expected;
    } cases[] = {
        {0.0, 0.0},        {-0.0, -0.0},  {inf, 1.0},
        {-inf, -1.0},      {1e300, 1.0},  {-1e300, -1.0},
        {tiny, tiny},      {-tiny, -tiny}, {smallest, smallest},
        {1e-200, 1e-200},  {30.0, 1.0},   {-30.0, -1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "x = " << c.x);
        EXPECT_EQ(inlineTanh(c.x), c.expected);
        EXPECT_EQ(std::signbit(inlineTanh(c.x)), std::signbit(c.expected));
    }
    EXPECT_TRUE(std::isnan(inlineTanh(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_TRUE(std::isnan(inlineTanh(-std::numeric_limits<double>::quiet_NaN())));
}

TEST(InlineTanhTest, ExactlyOdd) {
    // The triode's asymmetry comes from its bias alone: the curve itself must
    // be exactly odd.
    std::mt19937_64 random(9);
    std::uniform_real_distribution<double> span(-26.0, 26.0);
    for (int i = 0; i < 100000; ++i) {
        const double x = span(random);
        ASSERT_EQ(inlineTanh(-x), -inlineTanh(x)) << x;
    }
}

TEST(InlineTanhTest, LanesGiveTheScalarBitsLaneForLane) {
    // Every lane of a vector is computed as the scalar form computes it, so a
    // stage that shapes four samples at a time sounds as one that shapes them
    // one by one. Special values sit beside ordinary ones, in every lane.
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> xs = {0.0,  -0.0,  inf,   -inf, nan, -nan, 1e300, -1e300, std::numeric_limits<double>::denorm_min(),
                              25.0, -25.0, std::nextafter(25.0, 0.0), std::nextafter(25.0, 100.0), 0.2, -0.7, 3.0};
    std::mt19937_64 random(13);
    std::uniform_real_distribution<double> bend(-30.0, 30.0);
    for (int i = 0; i < 40000; ++i) xs.push_back(bend(random));
    for (int i = 0; i < 40000; ++i) xs.push_back(std::bit_cast<double>(random()));
    // Each special value once in every lane position.
    const auto padToLanes = [&xs] {
        while (xs.size() % 4 != 0) xs.push_back(0.5);
    };
    for (int shift = 1; shift < 4; ++shift) {
        padToLanes();
        xs.insert(xs.end(), static_cast<std::size_t>(shift), 0.5);
        for (int i = 0; i < 16; ++i) xs.push_back(xs[static_cast<std::size_t>(i)]);
    }
    padToLanes();

    for (std::size_t i = 0; i < xs.size(); i += 4) {
        DoubleLanes v = {xs[i], xs[i + 1], xs[i + 2], xs[i + 3]};
        inlineTanhLanes(v);
        for (std::size_t lane = 0; lane < 4; ++lane) {
            const double x = xs[i + lane];
            const double expected = inlineTanh(x);
            if (std::isnan(expected)) {
                ASSERT_TRUE(std::isnan(v[lane])) << "x = " << x;
            } else {
                ASSERT_EQ(std::bit_cast<std::uint64_t>(v[lane]), std::bit_cast<std::uint64_t>(expected))
                    << "x = " << x << ": " << v[lane] << " vs " << expected;
            }
        }
    }
}
