#include "BrellinFuzzmoor/Pedals/Drive/SustainFuzzPedal.h"

#include "tests/BrellinFuzzmoor/Pedals/Drive/WetGraph.h"
#include "tests/BrellinFuzzmoor/Support/PedalCatalogue.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace fuzzmoor::test {
namespace {

FUZZMOOR_PEDAL_ROW(SustainFuzz) {
    PedalRow row;
    row.type = "Sustain Fuzz";
    return row;
}

// The 750 Hz level of a quiet sine (nearly linear at Sustain 1).
double levelAt750(double sustain, double scoop) {
    SustainFuzzPedal pedal(0, 0);
    pedal.sustain.set(sustain);
    pedal.scoop.set(scoop);
    const std::vector<double> wet =
        renderWet(pedal, TestSource::sine({.frequency = 750.0, .amplitude = 0.001}), 12);
    constexpr std::size_t length = 64 * 50;  // 750 Hz is 64 samples a period
    return amplitudeAt(wet, 750.0, wet.size() - length, length);
}

TEST(SustainFuzzPedalTest, ScoopCutsItsDepthInDecibelsAtTheScoopFrequency) {
    EXPECT_NEAR(dB(levelAt750(1.0, 18.0) / levelAt750(1.0, 0.0)), -18.0, 0.1);
}

// Both stages read the one Sustain node: at Sustain 1 a quiet signal gains
// 1 / tanh(1) twice, at Sustain 2 2 / tanh(2) twice.
TEST(SustainFuzzPedalTest, SustainDrivesBothStages) {
    const double quiet = 1.0 / std::tanh(1.0);
    const double hot = 2.0 / std::tanh(2.0);
    EXPECT_NEAR(dB(levelAt750(2.0, 0.0) / levelAt750(1.0, 0.0)), 2.0 * dB(hot / quiet), 0.05);
}

}  // namespace
}  // namespace fuzzmoor::test
