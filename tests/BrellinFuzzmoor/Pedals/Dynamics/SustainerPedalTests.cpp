// The sustainer pedal on the board rig: one knob's threshold, ratio and
// makeup at both ends and the middle, read through the tone low-pass.
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinSynth/Generators/Filters/RBJBiquads.h"
#include "tests/BrellinFuzzmoor/Pedals/Dynamics/DynamicsPlay.h"
#include "tests/BrellinFuzzmoor/Support/PedalCatalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <ostream>
#include <vector>

namespace fuzzmoor::test {
namespace {

FUZZMOOR_PEDAL_ROW(Sustainer) {
    PedalRow row;
    row.type = "Sustainer";
    return row;
}

/// |H| of the tone low-pass at `frequency`, as the pedal designs it.
double toneResponse(double corner, double frequency) {
    const brellin::BiquadCoeffs k = brellin::RBJLowPass::design(corner, 0.707, 48000.0);
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * frequency / 48000.0);
    return std::abs((k.nb0 + k.nb1 * z1 + k.nb2 * z1 * z1) / (1.0 + k.na1 * z1 + k.na2 * z1 * z1));
}

struct SustainCase {
    double sustain;
    double inDb;
    /// The compressor's output level: threshold, ratio and makeup mapped from Sustain.
    double outDb;
};

void PrintTo(const SustainCase& c, std::ostream* os) { *os << "Sustain " << c.sustain << ", " << c.inDb << " dBFS"; }

class SustainerLevelTest : public testing::TestWithParam<SustainCase> {};

// A 1 kHz square, its level constant, settles at a constant gain; the tone
// low-pass changes its shape, not its fundamental beyond |H|, so the
// fundamental over the square's (4/pi its level), corrected by |H(1 kHz)|,
// is the level's gain. Held over ten release times (4 s).
TEST_P(SustainerLevelTest, ASquareComesOutAtTheMappedCurvesLevel) {
    const SustainCase& c = GetParam();
    auto pedal = PedalRegistry::makePedal("Sustainer");
    setControl(*pedal, "Sustain", c.sustain);
    constexpr int blocks = 400;
    const std::vector<double> out = playPedal(pedal, [&c](std::int64_t n) { return square(c.inDb, n); }, blocks);
    const double fundamental = amplitudeAt(out, 1000.0, out.size() - 4800, 4800);
    const double squareLevel = fundamental / (4.0 / std::numbers::pi) / toneResponse(6000.0, 1000.0);
    EXPECT_NEAR(dB(squareLevel), c.outDb, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Dynamics, SustainerLevelTest,
                         testing::Values(
                             // -6 dB, 2:1, no makeup: -9 dBFS is below the threshold.
                             SustainCase{0, -9, -9},
                             // -21 dB, 6:1, 9 dB: 12 dB over keeps 2; then +9.
                             SustainCase{5, -9, -10},
                             // -36 dB, 10:1, 18 dB: 27 dB over keeps 2.7; then +18.
                             SustainCase{10, -9, -15.3},
                             // Below the threshold only the makeup acts.
                             SustainCase{5, -30, -21}, SustainCase{10, -40, -22}));

}  // namespace
}  // namespace fuzzmoor::test
