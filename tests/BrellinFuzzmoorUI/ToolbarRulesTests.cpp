// The tempo strip's and the tuner's rules, apart from any widget.
#include "BrellinFuzzmoorUI/Toolbar/TempoRules.h"
#include "BrellinFuzzmoorUI/Toolbar/TunerRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace fuzzmoor::test {
namespace {

using namespace fuzzmoor::ui;

// Checks the text, number and position rules behind the tempo strip and the tuner as plain
// functions, in tables of input and result. The tempo half follows a typed text through filtering,
// reading and clamping, then the beat marker. The tuner half goes from a frequency to a note and
// cents, then to a colour band and a needle position. Infinity and NaN are passed to several of
// them, since each must still give a usable result.
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(TempoRulesTest, TheFieldKeepsThreeNumericCharacters) {
    // The limit counts characters, not bytes: four Arabic-Indic digits take eight bytes in UTF-8,
    // and the first three are kept whole.
    const struct {
        const char* typed;
        const char* kept;
    } cases[] = {
        {"12a3", "123"}, {"1234", "123"}, {"-5", "5"}, {"1.5", "15"}, {" 9 ", "9"},
        {"\u0663", "\u0663"},                   // an Arabic-Indic three is numeric
        {"\u00BD1", "\u00BD1"},                 // so is a vulgar half
        {"\u0661\u0662\u0663\u0664", "\u0661\u0662\u0663"},
        {"\xff" "7", "7"},                      // a stray byte is dropped
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(filteredBpmText(c.typed), c.kept) << c.typed;
}

TEST(TempoRulesTest, ACommittedTextSetsATempoOnlyWhenItReadsAsAnInteger) {
    // Reading is stricter than filtering: an Arabic-Indic three may stand in the field, but it
    // sets no tempo. A number too large for the integer type gives nothing instead of a wrapped
    // value.
    const struct {
        const char* text;
        std::optional<std::int64_t> bpm;
    } cases[] = {
        {"120", 120}, {"0", 0}, {"999", 999}, {"", std::nullopt}, {"\u0663", std::nullopt},
        {"1\u0663", std::nullopt}, {"99999999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(committedBpm(c.text), c.bpm) << c.text;
    // The range is 30 to 300, and values inside it keep their fraction. NaN goes to the lower end,
    // so no NaN tempo gets through.
    EXPECT_EQ(clampedBpm(0), 30.0);
    EXPECT_EQ(clampedBpm(999), 300.0);
    EXPECT_EQ(clampedBpm(nan), 30.0);
    EXPECT_EQ(clampedBpm(121.5), 121.5);
}

TEST(TempoRulesTest, TempoTextsAndTheBeatMarker) {
    // A half rounds up, so 120.5 gives 121 and not the even neighbour 120.
    EXPECT_EQ(roundedTempoText(120.5), "121");
    EXPECT_EQ(roundedTempoText(120.49), "120");
    EXPECT_EQ(roundedTempoText(30), "30");
    // The marker goes across and back in two beats: 0 at beat 0, 1 at beat 1, and 0 again at beat
    // 2. Beat 3.5 is on the way back, at 0.5. The flash is full at either end and gone in the
    // middle, and an infinite beat counts as the start.
    const struct {
        double beat;
        double position;
        double flash;
    } cases[] = {{0, 0, 1}, {0.5, 0.5, 0}, {1, 1, 1}, {2, 0, 1}, {3.5, 0.5, 0}, {inf, 0, 1}};
    for (const auto& c : cases) {
        EXPECT_NEAR(beatMarkerPosition(c.beat), c.position, 1e-12) << c.beat;
        EXPECT_NEAR(beatFlash(beatMarkerPosition(c.beat)), c.flash, 1e-12) << c.beat;
    }
}

TEST(TunerRulesTest, ReadingsNameTheNearestNoteAndItsCents) {
    // Cents are measured from the nearest note: 445 Hz lies 1200 * log2(445 / 440) = 19.56 above
    // A4.
    const struct {
        double hertz;
        const char* note;
        double cents;
        double tolerance;
    } cases[] = {
        {440.0, "A4", 0.0, 1e-9},
        {82.41, "E2", 0.0, 0.1},
        {261.63, "C4", 0.0, 0.1},
        {445.0, "A4", 19.56, 0.01},
        {440.0 * std::pow(2.0, 0.5 / 12.0), "A\u266F4", -50.0, 1e-6},  // halfway rounds up
        {16.3516, "C0", 0.0, 0.01},
        {8.1758, "C-1", 0.0, 0.01},
    };
    for (const auto& c : cases) {
        const TunerPitchReading reading = readingOfFrequency(c.hertz);
        EXPECT_EQ(reading.noteName, c.note) << c.hertz;
        EXPECT_NEAR(reading.cents, c.cents, c.tolerance) << c.hertz;
    }
    // Note numbers below zero keep the note names and count octaves downwards.
    EXPECT_EQ(readingOfFrequency(7.0).noteName, "A-2");
}

TEST(TunerRulesTest, OnlyAConfidentFiniteFrequencyMakesAReading) {
    // A confidence of exactly 0.8 is enough, but it must be finite as well: infinity is refused
    // although it is larger. The frequency must be present, finite and above zero.
    const struct {
        std::optional<double> confidence;
        std::optional<double> frequency;
        bool reads;
    } cases[] = {
        {0.8, 440.0, true},   {0.79, 440.0, false}, {std::nullopt, 440.0, false}, {1.0, 0.0, false},
        {1.0, std::nullopt, false}, {1.0, inf, false}, {1.0, nan, false},         {nan, 440.0, false},
        {inf, 440.0, false},  {1.0, -440.0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tunerReading(c.confidence, c.frequency).has_value(), c.reads)
            << testing::PrintToString(c.confidence) << " " << testing::PrintToString(c.frequency);
}

TEST(TunerRulesTest, BandsAndTheNeedle) {
    // Both limits belong to the better band, and the sign of the cents does not matter. NaN falls
    // to the outermost band.
    EXPECT_EQ(tunerBand(5.0), TunerBand::inTune);
    EXPECT_EQ(tunerBand(-5.0), TunerBand::inTune);
    EXPECT_EQ(tunerBand(15.0), TunerBand::close);
    EXPECT_EQ(tunerBand(15.01), TunerBand::off);
    EXPECT_EQ(tunerBand(nan), TunerBand::off);
    EXPECT_DOUBLE_EQ(centsNeedleX(0, 140), 70);
    // The width covers -50 to 50 cents, so 19.6 lies at 69.6 / 100 * 140 = 97.44. Values beyond
    // that range stop at the edges.
    EXPECT_DOUBLE_EQ(centsNeedleX(19.6, 140), (19.6 + 50) / 100 * 140);
    EXPECT_DOUBLE_EQ(centsNeedleX(-80, 140), 0);
    EXPECT_DOUBLE_EQ(centsNeedleX(80, 140), 140);
}

}  // namespace
}  // namespace fuzzmoor::test
