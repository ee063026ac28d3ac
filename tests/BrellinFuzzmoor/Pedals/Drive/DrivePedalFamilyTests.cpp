// What the drive family shares: each kind's controls and texts, the odd
// symmetry of its clipping, and tone low-passes that work at both ends of
// their ranges.
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "tests/BrellinFuzzmoor/Pedals/Drive/WetGraph.h"
#include "tests/BrellinFuzzmoor/Support/PedalKindTable.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

const std::vector<PedalKindRow>& kinds() {
    static const std::vector<PedalKindRow> rows = {
        {"Overdrive",
         "Warm soft-clip overdrive with a tone control, from gentle grit to singing sustain.",
         {{"Drive", 1.0, 20.0, 4.0}, {"Tone", 200.0, 8000.0, 4000.0}}},
        {"Fuzz",
         "Thick, saturated fuzz for aggressive, sustaining distortion.",
         {{"Fuzz", 1.0, 60.0, 20.0}, {"Tone", 200.0, 8000.0, 3500.0}}},
        {"Sustain Fuzz",
         "Sustaining, mid-scooped fuzz for smooth, violin-like leads and thick walls of sound.",
         {{"Sustain", 1.0, 30.0, 6.0}, {"Tone", 800.0, 6000.0, 2500.0}, {"Scoop", 0.0, 18.0, 8.0}}},
        {"Distortion",
         "Mid-gain saturated distortion sitting between overdrive and fuzz.",
         {{"Drive", 1.0, 50.0, 12.0}, {"Tone", 500.0, 6000.0, 3000.0}}},
        {"Bitcrusher",
         "Lo-fi crusher: drops the sample rate and bit depth for gritty digital grunge.",
         {{"Crush", 1.0, 50.0, 8.0}, {"Bits", 1.0, 16.0, 8.0}, {"Tone", 800.0, 8000.0, 4000.0}}},
    };
    return rows;
}

class DriveKindTest : public testing::TestWithParam<PedalKindRow> {};

TEST_P(DriveKindTest, ShowsItsNameTextKnobsInOrderAndTheBaseDefaults) { expectKindShows(GetParam()); }

INSTANTIATE_TEST_SUITE_P(DriveFamily, DriveKindTest, testing::ValuesIn(kinds()), kindTestName);

// The clipping kinds only: the bitcrusher's quantiser is not odd-symmetric.
const std::vector<std::string>& clippingKinds() {
    static const std::vector<std::string> names = {"Overdrive", "Fuzz", "Sustain Fuzz", "Distortion"};
    return names;
}

class ClippingKindTest : public testing::TestWithParam<std::string> {};

std::string withoutSpaces(const std::string& type) {
    std::string name;
    for (char c : type)
        if (c != ' ') name += c;
    return name;
}

std::string kindTestName(const testing::TestParamInfo<std::string>& info) { return withoutSpaces(info.param); }

// A 120 Hz sine (400 samples a period) whose second half-period is the exact
// negation of the first: an odd curve then makes no even harmonic, and the
// aliases of the odd ones land on odd harmonics.
TEST_P(ClippingKindTest, OnlyOddHarmonicsAtTheDefaults) {
    const std::shared_ptr<Pedal> pedal = PedalRegistry::makePedal(GetParam());
    constexpr std::int64_t period = 400;
    auto dry = std::make_shared<TestSource>(1, [](int, std::int64_t n) {
        const std::int64_t m = n % period;
        const auto half = [](std::int64_t k) {
            return 0.5 * std::sin(2.0 * std::numbers::pi * static_cast<double>(k) / period);
        };
        return m < period / 2 ? half(m) : -half(m - period / 2);
    });
    dry->running = true;
    const std::vector<double> wet = renderWet(*pedal, dry, 20);
    constexpr std::size_t length = 10 * period;
    const std::size_t start = wet.size() - length;  // the filters' transients long gone
    const double fundamental = amplitudeAt(wet, 120.0, start, length);
    ASSERT_GT(fundamental, 0.1);
    for (int h = 2; 120 * h < 24000; h += 2)
        EXPECT_LT(dB(amplitudeAt(wet, 120.0 * h, start, length) / fundamental), -100.0) << "harmonic " << h;
    EXPECT_GT(dB(amplitudeAt(wet, 360.0, start, length) / fundamental), -30.0);
}

// Both ends of every Tone range design a working low-pass at 48 kHz: a low
// sine passes as it does at mid Tone.
TEST_P(ClippingKindTest, ToneAtEitherEndOfItsRangePassesALowSine) {
    const auto level = [&](double tone) {
        const std::shared_ptr<Pedal> pedal = PedalRegistry::makePedal(GetParam());
        knobOf(*pedal, "Tone").node->update(tone);
        const std::vector<double> wet =
            renderWet(*pedal, TestSource::sine({.frequency = 100.0, .amplitude = 0.1}), 20);
        constexpr std::size_t length = 4800;
        return amplitudeAt(wet, 100.0, wet.size() - length, length);
    };
    const PedalRange range = knobOf(*PedalRegistry::makePedal(GetParam()), "Tone").range;
    const double mid = level(0.5 * (range.lower + range.upper));
    ASSERT_GT(mid, 0.01);
    for (double end : {range.lower, range.upper})
        EXPECT_NEAR(dB(level(end) / mid), 0.0, 0.5) << "Tone " << end;
}

INSTANTIATE_TEST_SUITE_P(DriveFamily, ClippingKindTest, testing::ValuesIn(clippingKinds()), kindTestName);

struct LatencyRow {
    std::string type;
    /// The resamplers' round trip in base-rate samples, a decimated sample
    /// standing for the instant of its newest high-rate input: 11 per 2x
    /// stage, 16.5 for a 4x stage. By sample index the trip is half a sample
    /// shorter per 2x stage (10.5, 15.75 at 4x); the tone low-pass adds about
    /// 1.4 to 1.8 samples, so the whole-sample peak lands at 12, 23 and 17 or
    /// 18 (the Distortion's two neighbours nearly tie), inside this reading's
    /// window and, for the Distortion, possibly outside the index reading's.
    double roundTrip;
};

void PrintTo(const LatencyRow& row, std::ostream* os) { *os << row.type; }

class DriveLatencyTest : public testing::TestWithParam<LatencyRow> {};

// Nearly linear at the lowest drive, so a quiet noise burst comes through as
// itself, delayed: the peak of its cross-correlation with the wet signal is
// the resamplers' round trip, plus at most 2 samples of the tone low-pass's
// group delay at its highest corner. A stage left out or added, or a tone
// filter not at the end of its range, moves the peak out of that window.
TEST_P(DriveLatencyTest, ANoiseBurstComesOutAfterTheResamplersRoundTrip) {
    const LatencyRow& row = GetParam();
    const std::shared_ptr<Pedal> pedal = PedalRegistry::makePedal(row.type);
    for (const PedalKnob& knob : pedal->effectKnobs())
        knob.node->update(knob.label == "Tone" ? knob.range.upper : knob.range.lower);  // Scoop's lower end is 0

    constexpr std::int64_t burst = 2048;
    constexpr double level = 1e-3;  // -60 dBFS
    std::vector<double> dry(burst);
    std::uint64_t state = 0x2545f4914f6cdd1dull;
    for (std::int64_t n = 0; n < burst; ++n) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        dry[static_cast<std::size_t>(n)] = level * (static_cast<double>(state >> 11) / static_cast<double>(1ull << 52) - 1.0);
    }
    auto source = std::make_shared<TestSource>(1, [&dry](int, std::int64_t n) {
        return n < static_cast<std::int64_t>(dry.size()) ? dry[static_cast<std::size_t>(n)] : 0.0;
    });
    source->running = true;
    const std::vector<double> wet = renderWet(*pedal, source, 8);

    constexpr int maxLag = 64;
    std::vector<double> correlation(maxLag + 1);
    for (int lag = 0; lag <= maxLag; ++lag)
        for (std::size_t n = 0; n + lag < wet.size() && n < dry.size(); ++n) correlation[lag] += dry[n] * wet[n + lag];
    const int peak = static_cast<int>(std::max_element(correlation.begin(), correlation.end()) - correlation.begin());
    EXPECT_GE(peak, row.roundTrip);
    EXPECT_LE(peak, row.roundTrip + 2.0);
}

INSTANTIATE_TEST_SUITE_P(DriveFamily, DriveLatencyTest,
                         testing::Values(LatencyRow{"Overdrive", 11.0}, LatencyRow{"Fuzz", 11.0},
                                         LatencyRow{"Sustain Fuzz", 22.0}, LatencyRow{"Distortion", 16.5}),
                         [](const testing::TestParamInfo<LatencyRow>& info) { return withoutSpaces(info.param.type); });

}  // namespace
}  // namespace fuzzmoor::test
