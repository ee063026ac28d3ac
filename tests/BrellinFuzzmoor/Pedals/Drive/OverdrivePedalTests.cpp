#include "BrellinFuzzmoor/Pedals/Drive/OverdrivePedal.h"

#include "tests/BrellinFuzzmoor/Pedals/Drive/WetGraph.h"
#include "tests/BrellinFuzzmoor/Support/PedalCatalogue.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace fuzzmoor::test {
namespace {

FUZZMOOR_PEDAL_ROW(Overdrive) {
    PedalRow row;
    row.type = "Overdrive";
    return row;
}

// tanh(x) / tanh(1) has slope 1 / tanh(1) at zero: a quiet signal rises by
// that much, and a drive swapped with the signal would not.
TEST(OverdrivePedalTest, AtDriveOneAQuietSineRisesByTheCurvesSlopeAtZero) {
    OverdrivePedal pedal(0, 0);
    pedal.drive.set(1.0);
    pedal.tone.set(8000.0);
    const double amplitude = 0.01;  // -40 dBFS
    const std::vector<double> wet =
        renderWet(pedal, TestSource::sine({.frequency = 1000.0, .amplitude = amplitude}), 8);
    constexpr std::size_t length = 48 * 50;
    EXPECT_NEAR(dB(amplitudeAt(wet, 1000.0, wet.size() - length, length) / amplitude),
                dB(1.0 / std::tanh(1.0)), 0.1);
}

TEST(OverdrivePedalTest, AtItsDefaultsAFullScaleLowSineComesOutSquaredOffTowardsOne) {
    OverdrivePedal pedal(0, 0);
    const std::vector<double> wet = renderWet(pedal, TestSource::sine({.frequency = 50.0, .amplitude = 1.0}), 8);
    constexpr std::size_t length = 960 * 4;
    double peak = 0.0;
    double power = 0.0;
    for (std::size_t n = wet.size() - length; n < wet.size(); ++n) {
        peak = std::max(peak, std::abs(wet[n]));
        power += wet[n] * wet[n];
    }
    const double rms = std::sqrt(power / length);
    EXPECT_NEAR(peak, 1.0, 0.1);
    // A sine's RMS is 0.707 of its peak; a square's is all of it.
    EXPECT_GT(rms / peak, 0.85);
}

}  // namespace
}  // namespace fuzzmoor::test
