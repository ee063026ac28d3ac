// The graphic equaliser on the board rig: flat at rest, the master fader's
// gain, a band's cut at its centre. Seven sines play at once; 0.2 s holds a
// whole number of periods of each, so each is read apart from the others.
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "tests/BrellinFuzzmoor/Pedals/Dynamics/DynamicsPlay.h"
#include "tests/BrellinFuzzmoor/Support/PedalCatalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace fuzzmoor::test {
namespace {

FUZZMOOR_PEDAL_ROW(GraphicEQ) {
    PedalRow row;
    row.type = "Graphic EQ";
    return row;
}

const double probes[] = {50.0, 80.0, 240.0, 750.0, 2200.0, 6500.0, 15000.0};
constexpr double probeAmplitude = 0.05;
constexpr std::size_t window = 9600;

/// Each probe's gain in dB through the pedal with `settings` (label, value).
std::vector<double> probeGainsDb(const std::vector<std::pair<std::string, double>>& settings) {
    auto pedal = PedalRegistry::makePedal("Graphic EQ");
    for (const auto& [label, value] : settings) setControl(*pedal, label, value);
    const std::vector<double> out = playPedal(
        pedal,
        [](std::int64_t n) {
            double sum = 0.0;
            for (const double f : probes) sum += probeAmplitude * std::sin(2.0 * std::numbers::pi * f * n / 48000.0);
            return sum;
        },
        40);
    std::vector<double> gains;
    for (const double f : probes) gains.push_back(dB(amplitudeAt(out, f, out.size() - window, window) / probeAmplitude));
    return gains;
}

TEST(GraphicEQPedalTest, AllFadersAtZeroAreFlatFrom50HzTo15kHz) {
    const std::vector<double> gains = probeGainsDb({});
    for (std::size_t k = 0; k < gains.size(); ++k) EXPECT_NEAR(gains[k], 0.0, 0.05) << probes[k] << " Hz";
}

TEST(GraphicEQPedalTest, TheMasterFaderScalesEveryFrequency) {
    for (const auto& [db, factor] : {std::pair{12.0, 3.981}, std::pair{-12.0, 0.2512}}) {
        const std::vector<double> gains = probeGainsDb({{"Gain", db}});
        for (std::size_t k = 0; k < gains.size(); ++k)
            EXPECT_NEAR(gains[k], dB(factor), 0.01) << db << " dB at " << probes[k] << " Hz";
    }
}

TEST(GraphicEQPedalTest, The750BandCutsTwelveDecibelsAtItsCentre) {
    const std::vector<double> gains = probeGainsDb({{"750", -12.0}});
    EXPECT_NEAR(gains[3], -12.0, 0.05);
    EXPECT_GT(gains[0], -0.5) << "50 Hz nearly untouched";
    EXPECT_GT(gains[5], -0.5) << "6.5 kHz nearly untouched";
}

}  // namespace
}  // namespace fuzzmoor::test
