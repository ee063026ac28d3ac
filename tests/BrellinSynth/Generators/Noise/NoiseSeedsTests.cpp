/*
 * Pins the noise seed table: the first audio rows are rebuilt from a counter pattern, and each
 * salt and each zero-seed replacement is shown to occur once over the classes and both forms.
 */
#include "BrellinSynth/Generators/Noise/NoiseSeeds.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

TEST(NoiseSeedTableTest, TheFirstSevenAudioRowsFollowTheirCounterPattern) {
    // K = 0xa110000N5a5a3c3c and Z = 0x7fbdbeeM90a42f0b, N counting up from
    // white noise as M counts down from e.
    struct Row {
        NoiseClass noiseClass;
        std::uint64_t n;
        std::uint64_t m;
    };
    const Row rows[] = {
        {NoiseClass::whiteNoise, 1, 0xe}, {NoiseClass::pinkNoise, 2, 0xd}, {NoiseClass::grayNoise, 3, 0xc},
        {NoiseClass::clipNoise, 4, 0xb},  {NoiseClass::brownNoise, 5, 0xa}, {NoiseClass::dust, 6, 0x9},
        {NoiseClass::dust2, 7, 0x8},
    };
    for (const Row& row : rows) {
        const NoiseSeedConstants audio = noiseSeedConstants(row.noiseClass, NoiseForm::audio);
        SCOPED_TRACE(noiseSeedTable[static_cast<std::size_t>(row.noiseClass)].name);
        // Pink noise has n = 2 and m = 0xd, so its salt is 0xa11000025a5a3c3c and its replacement
        // 0x7fbdbeed90a42f0b. Both base constants hold 0 in the digit at bit 32, so the OR sets
        // it.
        EXPECT_EQ(audio.salt, 0xa11000005a5a3c3cULL | row.n << 32);
        EXPECT_EQ(audio.zeroSeedReplacement, 0x7fbdbee090a42f0bULL | row.m << 32);
    }
}

TEST(NoiseSeedTableTest, EveryClassAndFormHasConstantsOfItsOwn) {
    std::set<std::uint64_t> salts;
    std::set<std::uint64_t> replacements;
    for (const NoiseSeedRow& row : noiseSeedTable)
        for (const NoiseSeedConstants& c : {row.audio, row.control}) {
            // insert reports false in second when the value is already there, which names the
            // later row of a clashing pair.
            EXPECT_TRUE(salts.insert(c.salt).second) << row.name << ": salt shared";
            EXPECT_TRUE(replacements.insert(c.zeroSeedReplacement).second) << row.name << ": replacement shared";
        }
    EXPECT_EQ(noiseSeedTable.front().name, "WhiteNoise");
    EXPECT_EQ(noiseSeedTable.back().name, "LFCurveNoise");
}

}  // namespace
}  // namespace fuzzmoor::test
