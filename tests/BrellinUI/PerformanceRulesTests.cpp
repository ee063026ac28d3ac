// The performance panels' rules in tables: an event's description, the Set
// Next field, the amplitude slider both ways and its label.
#include "BrellinSynth/Performance/BrellinEventList.h"
#include "BrellinSynth/Performance/BrellinProcess.h"
#include "BrellinUI/PerformanceRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace fuzzmoor::test {
namespace {

using namespace brellin::ui;
using brellin::BrellinEventList;
using brellin::BrellinProcess;

// The performance panels' rules are plain functions, so each test here feeds a table of inputs to
// one or two of them and compares the results, with no window, engine or clock. The rows gather
// around the edges: the first and last index, the amplitude floor at -90 dB, the ceiling, and
// numbers that are not finite. A failing row is told by the input printed in its message, since
// the loop goes on to the next row after a failure.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

std::shared_ptr<BrellinProcess> process(const std::string& id) {
    return std::make_shared<BrellinProcess>(BrellinProcess::Parameters{.id = id});
}

TEST(PerformanceRulesTest, EventDescriptions) {
    auto pad = process("pad"), bass = process("bass"), drone = process("drone");
    // Four events give the valid indices 0 to 3, so 4 is the first one past the end. The last
    // event is empty on purpose: it has a text of its own, while an index outside the list reads
    // as a dash.
    const auto list = BrellinEventList::make({.id = "set1",
                                              .events = {{.starts = {pad, bass}, .releases = {drone}},
                                                         {.starts = {pad}},
                                                         {.releases = {pad, drone}},
                                                         {}}});
    const struct {
        std::optional<std::int64_t> index;
        const char* text;
    } cases[] = {
        {0, "\u25B6 pad, bass   \u23F9 drone"},
        {1, "\u25B6 pad"},
        {2, "\u23F9 pad, drone"},
        {3, "(empty event)"},
        {std::nullopt, "\u2014"},
        {-1, "\u2014"},
        {4, "\u2014"},
        {std::numeric_limits<std::int64_t>::min(), "\u2014"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eventDescription(*list, c.index), c.text) << (c.index ? std::to_string(*c.index) : "none");
    EXPECT_EQ(eventIndexText(3), "#3");
    EXPECT_EQ(eventIndexText(std::nullopt), "\u2014");
    EXPECT_EQ(eventCountText(12), "12 events");
    EXPECT_EQ(eventCountText(0), "0 events");
}

TEST(PerformanceRulesTest, SetNextFieldIsAnIndexInsideTheList) {
    // A field is accepted when, after trimming spaces and tabs, it holds one optional sign and
    // ASCII digits, and the number n satisfies 0 <= n < count. So "-0" gives 0 and "4" of 5 gives
    // 4, but "5" gives nothing. With the largest 64-bit count the last index is one below it, and
    // longer digit strings must be refused rather than wrap around.
    const struct {
        const char* text;
        std::int64_t count;
        std::optional<std::int64_t> index;
    } cases[] = {
        {"3", 5, 3},
        {"  3\t", 5, 3},
        {"+3", 5, 3},
        {"-0", 5, 0},
        {"0004", 5, 4},
        {"4", 5, 4},
        {"5", 5, std::nullopt},
        {"-1", 5, std::nullopt},
        {"3a", 5, std::nullopt},
        {"", 5, std::nullopt},
        {"  \t ", 5, std::nullopt},
        {"3\n", 5, std::nullopt},  // a line break is no white space here
        {"\n3", 5, std::nullopt},
        {"3 4", 5, std::nullopt},
        {"+", 5, std::nullopt},
        {"+-3", 5, std::nullopt},
        {"--3", 5, std::nullopt},
        {"3.0", 5, std::nullopt},
        {"0x3", 5, std::nullopt},
        {"\u0663", 5, std::nullopt},  // an Arabic-Indic three is no ASCII digit
        {"0", 0, std::nullopt},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max(), std::nullopt},
        {"9223372036854775806", std::numeric_limits<std::int64_t>::max(), 9223372036854775806},
        {"9223372036854775808", std::numeric_limits<std::int64_t>::max(), std::nullopt},
        {"-9223372036854775808", 5, std::nullopt},
        {"-9223372036854775809", 5, std::nullopt},
        {"99999999999999999999999", 5, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseSetNextIndex(c.text, c.count), c.index) << '"' << c.text << '"';
}

TEST(PerformanceRulesTest, AmplitudeLabel) {
    // The label is 20 * log10(amp), held to the range from -90 to maxDb. For example 0.5 gives
    // -6.02 and reads "-6.0 dB", while 4.0 gives +12.04 and reads "+6.0 dB" under a ceiling of 6.
    // At the floor the text is "-inf dB", which also covers zero, negative and NaN amplitudes.
    const struct {
        double amp;
        double maxDb;
        const char* label;
    } cases[] = {
        {1.0, 12, "+0.0 dB"},
        {0.5, 12, "-6.0 dB"},
        {10.0, 12, "+12.0 dB"},  // held to the top
        {4.0, 6, "+6.0 dB"},
        {inf, 6, "+6.0 dB"},
        {0.001, 6, "-60.0 dB"},
        {std::pow(10.0, -89.95 / 20.0), 12, "-90.0 dB"},  // just above the floor still reads a number
        {std::pow(10.0, -90.0 / 20.0), 12, "-inf dB"},
        {1e-6, 12, "-inf dB"},
        {0.0, 12, "-inf dB"},
        {-0.5, 12, "-inf dB"},
        {nan, 12, "-inf dB"},
        {0.99, 12, "-0.1 dB"},
        // A ceiling under the floor or no number gives a one-point range at the floor.
        {1.0, -120, "-inf dB"},
        {1.0, nan, "-inf dB"},
    };
    for (const auto& c : cases) EXPECT_EQ(ampLabel(c.amp, c.maxDb), c.label) << c.amp << " / " << c.maxDb;
}

TEST(PerformanceRulesTest, SliderDecibelsBothWays) {
    // An infinite amplitude goes to the ceiling, but an infinite ceiling does not count as one:
    // like NaN or a value under the floor it leaves -90 as the only position.
    const struct {
        double amp;
        double maxDb;
        double db;
    } reads[] = {
        {1.0, 12, 0.0},   {10.0, 12, 12.0}, {4.0, 6, 6.0},    {0.001, 6, -60.0}, {0.0, 12, -90.0},
        {-1.0, 12, -90.0}, {nan, 12, -90.0}, {1e-6, 12, -90.0}, {inf, 12, 12.0},
        {1.0, -120, -90.0}, {1.0, nan, -90.0}, {1.0, inf, -90.0}, {1e-6, -95, -90.0},
    };
    for (const auto& c : reads) EXPECT_NEAR(ampSliderDb(c.amp, c.maxDb), c.db, 1e-9) << c.amp << " / " << c.maxDb;
    EXPECT_EQ(ampSliderTopDb(6), 6);
    EXPECT_EQ(ampSliderTopDb(-120), -90);
    EXPECT_EQ(ampSliderTopDb(nan), -90);
    EXPECT_EQ(ampSliderTopDb(-inf), -90);

    // At the floor and below the amplitude is exactly 0, not 10^(-90/20), about 0.00003, so the
    // slider's left end is true silence.
    for (const double db : {-90.0, -90.5, -1000.0, -inf, nan}) EXPECT_EQ(ampFromSliderDb(db), 0.0) << db;
    // Above the floor the two directions undo each other. The ceiling of 12 passed on the way back
    // is the highest value tried, so no row is clamped.
    for (const double db : {-89.9, -60.0, -6.0, 0.0, 6.0, 12.0}) {
        const double amp = ampFromSliderDb(db);
        EXPECT_NEAR(amp, std::pow(10.0, db / 20.0), 1e-12) << db;
        EXPECT_NEAR(ampSliderDb(amp, 12), db, 1e-9) << db;
    }
    // Compared exactly: 0 dB must leave the signal unchanged.
    EXPECT_EQ(ampFromSliderDb(0.0), 1.0);
}

}  // namespace
}  // namespace fuzzmoor::test
