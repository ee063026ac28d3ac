#include "BrellinSynth/Random/SeedTicks.h"

#include "BrellinSynth/Random/BrellinRandom.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

std::uint64_t fixedTicks() noexcept { return 0x1234; }
std::uint64_t zeroTicks() noexcept { return 0; }

TEST(SeedTicksTest, AnInstalledSourceServesUnseededRandomsUntilItsScopeEnds) {
    const std::uint64_t before = seedTicks();
    {
        ScopedSeedTickSource fixed(&fixedTicks);
        EXPECT_EQ(seedTicks(), 0x1234u);
        EXPECT_EQ(BrellinRandom().state(), 0x1234u);
        {
            ScopedSeedTickSource zero(&zeroTicks);
            EXPECT_EQ(BrellinRandom().state(), BrellinRandom::zeroSeedReplacement);
        }
        EXPECT_EQ(seedTicks(), 0x1234u);
    }
    // The steady clock again: it never runs backwards.
    EXPECT_GE(seedTicks(), before);
    // The operands may run in either order; both pass null, so the result can't depend on it.
    EXPECT_EQ(setSeedTickSource(nullptr), setSeedTickSource(nullptr));
}

}  // namespace
}  // namespace fuzzmoor::test
