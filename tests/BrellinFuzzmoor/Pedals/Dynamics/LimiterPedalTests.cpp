// The limiter pedal on the board rig: a boosted plucked string never passes
// the ceiling, and a signal that stays under it comes through boosted and
// exactly the look-ahead late.
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinSynth/AudioFiles/WavFileReader.h"
#include "tests/BrellinFuzzmoor/Pedals/Dynamics/DynamicsPlay.h"
#include "tests/BrellinFuzzmoor/Support/BoardFixtures.h"
#include "tests/BrellinFuzzmoor/Support/PedalCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace fuzzmoor::test {
namespace {

FUZZMOOR_PEDAL_ROW(Limiter) {
    PedalRow row;
    row.type = "Limiter";
    return row;
}

constexpr std::int64_t lookAhead = 240;

TEST(LimiterPedalTest, TheBoostedPluckedStringNeverPassesTheCeiling) {
    TempFolder folder;
    brellin::WavFileReader reader(renderPluckedString(folder, {.frames = 96'000, .chain = {}}));
    const std::vector<float> plucks = reader.read(reader.frameCount());
    auto pedal = PedalRegistry::makePedal("Limiter");
    setControl(*pedal, "Boost", 12.0);
    setControl(*pedal, "Ceiling", 0.5);
    const std::vector<double> out = playPedal(
        pedal, [&plucks](std::int64_t n) { return n < static_cast<std::int64_t>(plucks.size()) ? plucks[n] : 0.0; },
        static_cast<int>(plucks.size() / BoardRig::blockSize));

    double loudestIn = 0.0;
    for (const float x : plucks) loudestIn = std::max(loudestIn, 12.0 * std::fabs(x));
    ASSERT_GT(loudestIn, 1.0) << "the boost drives the plucks well past the ceiling";
    double loudestOut = 0.0;
    for (std::size_t n = lookAhead; n < out.size(); ++n) loudestOut = std::max(loudestOut, std::fabs(out[n]));
    EXPECT_LE(loudestOut, 0.5);
    EXPECT_GT(loudestOut, 0.45) << "the limited plucks reach up to the ceiling";
}

TEST(LimiterPedalTest, UnderTheCeilingTheSignalPassesBoostedAndTheLookAheadLate) {
    const auto input = [](std::int64_t n) {
        return static_cast<double>(static_cast<float>(0.03 * std::sin(2.0 * std::numbers::pi * 441.0 * n / 48000.0)));
    };
    auto pedal = PedalRegistry::makePedal("Limiter");
    setControl(*pedal, "Boost", 12.0);
    setControl(*pedal, "Ceiling", 0.5);
    const std::vector<double> out = playPedal(pedal, input, 40);
    // Before the look-ahead has passed only the mix's 1e-17 of dry is heard.
    for (std::int64_t n = 0; n < lookAhead; ++n) ASSERT_LE(std::fabs(out[n]), 1e-15) << n;
    for (std::size_t n = lookAhead; n < out.size(); ++n) {
        const float boosted = static_cast<float>(12.0 * input(static_cast<std::int64_t>(n) - lookAhead));
        // The mix adds 1e-17 of dry, which the float bus may round the other way.
        const double ulp = std::nextafter(std::fabs(boosted), 1.0f) - std::fabs(boosted);
        ASSERT_LE(std::fabs(out[n] - boosted), std::max(ulp, 1e-15)) << n;
    }
}

}  // namespace
}  // namespace fuzzmoor::test
