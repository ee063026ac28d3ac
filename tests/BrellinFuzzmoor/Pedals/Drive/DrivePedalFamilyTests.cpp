// What the drive family shares: each kind's controls and texts, the odd
// symmetry of its clipping, and tone low-passes that work at both ends of
// their ranges.
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "tests/BrellinFuzzmoor/Pedals/Drive/WetGraph.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

struct KnobRow {
    std::string label;
    double lower;
    double upper;
    double initial;
};

struct KindRow {
    std::string type;
    std::string summary;
    std::vector<KnobRow> knobs;
};

void PrintTo(const KindRow& row, std::ostream* os) { *os << row.type; }

const std::vector<KindRow>& kinds() {
    static const std::vector<KindRow> rows = {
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

class DriveKindTest : public testing::TestWithParam<KindRow> {};

TEST_P(DriveKindTest, HasItsNameTextsKnobsInOrderAndTheBaseDefaults) {
    const KindRow& row = GetParam();
    const std::shared_ptr<Pedal> pedal = PedalRegistry::makePedal(row.type);
    ASSERT_NE(pedal, nullptr);
    EXPECT_EQ(pedal->displayName(), row.type);
    EXPECT_EQ(pedal->summary(), row.summary);

    const std::vector<PedalKnob> knobs = pedal->effectKnobs();
    ASSERT_EQ(knobs.size(), row.knobs.size());
    for (std::size_t k = 0; k < knobs.size(); ++k) {
        SCOPED_TRACE(row.knobs[k].label);
        EXPECT_EQ(knobs[k].label, row.knobs[k].label);
        EXPECT_EQ(knobs[k].range, (PedalRange{row.knobs[k].lower, row.knobs[k].upper}));
        ASSERT_NE(knobs[k].node, nullptr);
        EXPECT_EQ(knobs[k].node->value(), row.knobs[k].initial);
    }
    EXPECT_EQ(pedal->mix(), 1.0);
    EXPECT_TRUE(pedal->effectSwitches().empty());
    EXPECT_TRUE(pedal->effectSliders().empty());
    EXPECT_TRUE(pedal->effectSelectors().empty());
    EXPECT_TRUE(pedal->advancedKnobs().empty());
    EXPECT_EQ(pedal->channelKind(), PedalChannelKind::mono);
    EXPECT_TRUE(pedal->showsMixControl());
    EXPECT_EQ(pedal->widthUnits(), 1);
}

INSTANTIATE_TEST_SUITE_P(DriveFamily, DriveKindTest, testing::ValuesIn(kinds()),
                         [](const testing::TestParamInfo<KindRow>& info) {
                             std::string name;
                             for (char c : info.param.type)
                                 if (c != ' ') name += c;
                             return name;
                         });

// The clipping kinds only: the bitcrusher's quantiser is not odd-symmetric.
const std::vector<std::string>& clippingKinds() {
    static const std::vector<std::string> names = {"Overdrive", "Fuzz", "Sustain Fuzz", "Distortion"};
    return names;
}

class ClippingKindTest : public testing::TestWithParam<std::string> {};

std::string kindTestName(const testing::TestParamInfo<std::string>& info) {
    std::string name;
    for (char c : info.param)
        if (c != ' ') name += c;
    return name;
}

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

}  // namespace
}  // namespace fuzzmoor::test
