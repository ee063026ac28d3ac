/*
 * Checks three shared lookup tables: one sine cycle, a Hann window and a triangle. The fixture
 * builds a fresh SharedTables for each test, which dereferences the table pointers and reads
 * samples by index. Comparison is exact where the test repeats the same arithmetic or the value
 * has an exact binary form, and uses a tolerance where rounding enters.
 */
#include "BrellinSynth/Buffers/SharedTables.h"

#include "BrellinSynth/Buffers/BrellinBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr std::int64_t n = SharedTables::tableSize;

class SharedTablesTest : public ::testing::Test {
protected:
    SharedTables tables;
};

TEST_F(SharedTablesTest, threeMonoTablesOfTwoToTheFifteenth) {
    EXPECT_EQ(n, 32768);
    for (const auto* table : {&tables.sineTable(), &tables.hanningTable(), &tables.triangleTable()}) {
        ASSERT_TRUE(*table);
        EXPECT_EQ((*table)->count(), n);
        EXPECT_EQ((*table)->channelCount(), 1);
    }
}

TEST_F(SharedTablesTest, sineIsOnePeriodicCycle) {
    const BrellinBuffer& sine = *tables.sineTable();
    for (std::int64_t i = 0; i < n; ++i)
        ASSERT_EQ(sine[i], std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n)))
            << "sample " << i;
    EXPECT_EQ(sine[0], 0.0);
    EXPECT_NEAR(sine[8192], 1.0, 1e-15);
    // sin(pi) in double comes out near 1.2e-16 rather than 0, so this point needs the tolerance.
    EXPECT_NEAR(sine[16384], 0.0, 1e-15);
    EXPECT_NEAR(sine[24576], -1.0, 1e-15);
    // Periodic: the last sample leads back into the first, not onto it.
    EXPECT_LT(sine[n - 1], 0.0);
}

TEST_F(SharedTablesTest, hanningIsThePeriodicWindow) {
    const BrellinBuffer& hann = *tables.hanningTable();
    EXPECT_EQ(hann[0], 0.0);
    EXPECT_NEAR(hann[8192], 0.5, 1e-15);
    EXPECT_NEAR(hann[16384], 1.0, 1e-15);
    // Symmetric about the middle with no repeated zero at the end.
    for (std::int64_t i = 1; i < n; ++i) ASSERT_NEAR(hann[i], hann[n - i], 1e-12) << "sample " << i;
    EXPECT_GT(hann[n - 1], 0.0);
}

TEST_F(SharedTablesTest, triangleRisesToOneInTheMiddle) {
    const BrellinBuffer& triangle = *tables.triangleTable();
    EXPECT_EQ(triangle[0], 0.0);
    EXPECT_EQ(triangle[8192], 0.5);
    EXPECT_EQ(triangle[16384], 1.0);
    EXPECT_EQ(triangle[24576], 0.5);
    // One step before the wrap to 0: 2 * (32768 - 32767) / 32768 = 1/16384, which is exact in
    // binary.
    EXPECT_EQ(triangle[n - 1], 1.0 / 16384.0);
}

}  // namespace
}  // namespace fuzzmoor::test
