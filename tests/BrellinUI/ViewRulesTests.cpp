// The views' numeric and text rules, apart from any widget: the knob's angle
// and drag, the value texts, the slider's tapers, the CPU row's colours and
// texts, where the scope draws, and the envelope and scatter plots.
#include "BrellinSynth/Envelopes/Envelope.h"
#include "BrellinUI/CPULoad.h"
#include "BrellinSynth/Engine/Core/SynthesisEngineConfigError.h"
#include "BrellinUI/EngineStatusRules.h"
#include "BrellinUI/Foundation/TintText.h"
#include "BrellinUI/KnobGesture.h"
#include "BrellinUI/MessageRules.h"
#include "BrellinUI/MultiSliderRules.h"
#include "BrellinUI/NodeOutline.h"
#include "BrellinUI/ParameterFormat.h"
#include "BrellinUI/ParameterLabel.h"
#include "BrellinUI/PlotGeometry.h"
#include "BrellinUI/PointerRules.h"
#include "BrellinUI/ScopeGeometry.h"
#include "BrellinUI/SliderTaper.h"
#include "BrellinUI/SpectrumGeometry.h"
#include "BrellinUI/SynthViewLayout.h"
#include "BrellinUI/XYPadRules.h"

#include <gtest/gtest.h>

#include <clocale>
#include <stdexcept>
#include <ctime>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace brellin::ui;

// Comparisons with NaN come out false, so a plain check against lower and upper lets it slip
// through. The tables below feed it to the rules to pin down which defined answer they give
// instead.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The pointer sweeps 270 degrees, from -135 at lower to 135 at upper: 0.25 of 0...1 gives -135 +
// 0.25 x 270 = -67.5, and 10.5 in 1...20 is 9.5 / 19, the middle. Values outside stop at the ends;
// an empty range and NaN rest at the start.
TEST(KnobRulesTest, PointerAngle) {
    const struct {
        double value;
        ParameterRange range;
        double degrees;
    } cases[] = {
        {-0.5, {0, 1}, -135}, {0.0, {0, 1}, -135}, {0.5, {0, 1}, 0},    {1.0, {0, 1}, 135},
        {2.0, {0, 1}, 135},   {0.25, {0, 1}, -67.5}, {5.0, {5, 5}, -135}, {nan, {0, 1}, -135},
        {10.5, {1, 20}, 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(knobPointerAngle(c.value, c.range), c.degrees) << c.value;
}

// The result is the start value plus travel / sensitivity x the range's width, held to the range.
// For the Drive row that is 5.75 + 100 / 200 x 19 = 15.25. Working from the start value rather
// than the last one keeps rounding and clamping from piling up during a drag.
TEST(KnobRulesTest, DragValueFollowsTheTravelFromTheOrigin) {
    const struct {
        const char* what;
        double start;
        double travelUp;
        ParameterRange range;
        double expected;
    } cases[] = {
        {"100 px up sweeps half the range", 0.25, 100, {0, 1}, 0.75},
        {"past the top stops at upper", 0.25, 200, {0, 1}, 1.0},
        {"down from lower stays at lower", 0.0, -50, {0, 1}, 0.0},
        {"an empty range always gives lower", 3.0, 80, {3, 3}, 3.0},
        {"the Drive knob: half of 1...20 per 100 px", 5.75, 100, {1, 20}, 15.25},
        {"no travel keeps an out-of-range value inside", 7.0, 0, {0, 1}, 1.0},
    };
    for (const auto& c : cases) {
        const double startY = 300.0;
        // Screen y grows downwards, so upward travel is subtracted from the start to get the
        // pointer's present y.
        EXPECT_DOUBLE_EQ(knobDragValue(c.start, startY, startY - c.travelUp, 200.0, c.range), c.expected) << c.what;
    }
    EXPECT_DOUBLE_EQ(knobDragValue(0.4, 10, 50, 0.0, {0, 1}), 0.0) << "no sensitivity: any travel is the whole range";
    EXPECT_DOUBLE_EQ(knobDragValue(0.4, 10, 10, 0.0, {0, 1}), 0.4) << "no travel and no sensitivity: no number";
}

// The number of decimals is picked from the magnitude before rounding: three below 10, one below
// 1000, none from there on. So 9.9996 keeps three and becomes "10.000", and 999.96 keeps one and
// becomes "1000.0". The sign plays no part in the choice.
TEST(ValueTextTest, ThreeOneOrNoDecimalsByMagnitudeInAnyLocale) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.5, "0.500"},   {-12.34, "-12.3"}, {1500, "1500"},     {999.96, "1000.0"},
        {9.9996, "10.000"}, {-1000, "-1000"},  {10.0, "10.0"},    {0.0, "0.000"},
    };
    // Copied into a string because the pointer setlocale returns may be overwritten by the next
    // call to it.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        // A missing locale leaves "C": the rows hold either way.
        std::setlocale(LC_ALL, locale);
        for (const auto& c : cases) EXPECT_EQ(formatParameterValue(c.value), c.text) << locale;
    }
    // The locale belongs to the whole process; left on German, it would change number formatting
    // for the tests that run after this one.
    std::setlocale(LC_ALL, previous.c_str());
}

// A negative count of decimals is taken as 0 and a huge one as 17, which is why 0.1 ends in the 1
// at its seventeenth decimal instead of asking for a million digits.
TEST(ValueTextTest, LabelDecimalsAreHeldToWhatADoubleCanShow) {
    EXPECT_EQ(ParameterLabel::format(2.6, 0), "3");
    EXPECT_EQ(ParameterLabel::format(2.6, 4), "2.6000");
    EXPECT_EQ(ParameterLabel::format(2.6, -3), "3");
    EXPECT_EQ(ParameterLabel::format(0.1, 1000000), "0.10000000000000001");
}

TEST(SliderRulesTest, TapersMapTravelAndValue) {
    const ParameterRange audio{20, 20000};
    EXPECT_NEAR(sliderValue(0.5, audio, SliderTaper::exponential), 632.456, 0.01);
    EXPECT_NEAR(sliderPosition(2000, audio, SliderTaper::exponential), 2.0 / 3.0, 1e-12);
    EXPECT_NEAR(sliderValue(0.5, {0, 1}, SliderTaper::exponential), 0.5, 1e-12) << "from zero: linear";
    EXPECT_NEAR(sliderPosition(0.25, {0, 1}, SliderTaper::exponential), 0.25, 1e-12);
    EXPECT_EQ(sliderPosition(7, {5, 5}, SliderTaper::linear), 0.0) << "an empty range rests at the start";
    EXPECT_EQ(sliderPosition(7, {5, 5}, SliderTaper::exponential), 0.0);
    EXPECT_NEAR(sliderPosition(1.5, {0, 1}, SliderTaper::linear), 1.5, 1e-12) << "not clamped";
    // Position and value must undo one another, ends included, or a slider would creep when its
    // own value is read back.
    for (const double p : {0.0, 0.1, 0.37, 0.9, 1.0})
        EXPECT_NEAR(sliderPosition(sliderValue(p, audio, SliderTaper::exponential), audio, SliderTaper::exponential),
                    p, 1e-12);
}

// The position is (value - lower) / (upper - lower) held to 0...1, so 10010 in 20...20000 gives
// 9990 / 19980 = 0.5. Unlike the linear slider position above, it is clamped, and an empty or
// reversed range gives 0 rather than a division by zero or a flipped pad.
TEST(XYPadRulesTest, PuckPositionIsHeldToTheRange) {
    const struct {
        double value;
        ParameterRange range;
        double position;
    } cases[] = {
        {0.25, {0, 1}, 0.25}, {2.0, {0, 1}, 1.0}, {-1.0, {0, 1}, 0.0}, {nan, {0, 1}, 0.0},
        {5.0, {5, 5}, 0.0},   {9.0, {5, 4}, 0.0}, {10010, {20, 20000}, 0.5},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(xyPadPosition(c.value, c.range), c.position) << c.value;
}

// The y axis is turned over: 25 of 100 pixels from the top writes 0.75. The two kinds of bad input
// differ: a NaN pointer still writes the lower ends, while a width or height that is zero,
// negative, infinite or NaN writes nothing.
TEST(XYPadRulesTest, APointerWritesAcrossTheRangesWithTheTopEdgeUpper) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const ParameterRange unit{0, 1};
    const struct {
        double x, y, width, height;
        ParameterRange xRange, yRange;
        std::optional<XYPoint> written;
    } cases[] = {
        {50, 25, 200, 100, unit, unit, XYPoint{0.25, 0.75}},
        {200, 0, 200, 100, unit, unit, XYPoint{1, 1}},
        {0, 100, 200, 100, unit, unit, XYPoint{0, 0}},
        {-30, 150, 200, 100, unit, unit, XYPoint{0, 0}},   // beyond left and bottom: lower ends
        {260, -40, 200, 100, unit, unit, XYPoint{1, 1}},   // beyond right and top: upper ends
        {100, 50, 200, 100, {20, 20000}, {-1, 1}, XYPoint{10010, 0}},
        {150, 10, 200, 100, {5, 5}, {3, 3}, XYPoint{5, 3}},  // an empty range writes its lower end
        {nan, nan, 200, 100, unit, unit, XYPoint{0, 0}},
        // A pad without area has no point to map to.
        {0, 0, 0, 100, unit, unit, std::nullopt},
        {10, 0, 200, 0, unit, unit, std::nullopt},
        {10, 10, -5, 100, unit, unit, std::nullopt},
        {10, 10, inf, 100, unit, unit, std::nullopt},
        {10, 10, 200, nan, unit, unit, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto written = xyPadWrite(c.x, c.y, c.width, c.height, c.xRange, c.yRange);
        // Both optionals must agree before either is dereferenced. The assertion stops the test
        // when they differ, and the `continue` after it skips the rows where both are empty.
        ASSERT_EQ(written.has_value(), c.written.has_value()) << c.x << ", " << c.y << " on " << c.width << " x " << c.height;
        if (!written) continue;
        EXPECT_DOUBLE_EQ(written->x, c.written->x) << c.x << ", " << c.y;
        EXPECT_DOUBLE_EQ(written->y, c.written->y) << c.x << ", " << c.y;
    }
}

// Checks run in this order: start, count, channels, overflow, range, end of the buffer. Rows that
// break several conditions at once fix that order. A run may end exactly at the last frame, as 6 +
// 4 = 10 does.
TEST(MultiSliderRulesTest, ARunIsCheckedInOrderAndTheFirstBrokenConditionNamed) {
    // With this start even a count of 1 overflows. Signed overflow is undefined in C++, so the sum
    // has to be ruled out before it is formed; huge - 1 plus 1 still fits and is accepted.
    constexpr std::int64_t huge = std::numeric_limits<std::int64_t>::max();
    const struct {
        std::int64_t startIndex, count;
        int channels;
        std::int64_t frames;
        ParameterRange range;
        const char* named;  // nullptr: accepted
    } cases[] = {
        {0, 4, 1, 4, {0, 1}, nullptr},
        {6, 4, 1, 10, {-1, 1}, nullptr},
        {-1, 0, 2, 4, {1, 0}, "startIndex"},  // every condition broken: the first is named
        {0, 0, 2, 4, {1, 0}, "count"},
        {0, 4, 2, 8, {1, 0}, "mono"},
        {huge, 1, 1, 4, {1, 0}, "overflows"},
        {huge - 1, 1, 1, huge, {0, 1}, nullptr},
        {0, 4, 1, 4, {1, 1}, "lower"},
        {0, 4, 1, 4, {nan, 1}, "lower"},
        {0, 4, 1, 3, {1, 0}, "lower"},
        {1, 4, 1, 4, {0, 1}, "beyond"},
    };
    for (const auto& c : cases) {
        const auto check = [&] { checkMultiSliderRun(c.startIndex, c.count, c.channels, c.frames, c.range); };
        if (!c.named) {
            EXPECT_NO_THROW(check()) << c.startIndex << " + " << c.count;
            continue;
        }
        try {
            check();
            // Reached when the check did not throw. The failure is recorded and the loop goes on,
            // so one run reports all broken rows.
            ADD_FAILURE() << "accepted " << c.startIndex << " + " << c.count << ", expected " << c.named;
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos) << error.what();
        }
    }
}

TEST(MultiSliderRulesTest, ValuesBarsAndWhatAPointerSets) {
    const ParameterRange unit{0, 1};
    // The first element spells out std::pair because the bare braces after it cannot give the list
    // its element type. A NaN sample is held at lower, so it can neither be drawn nor stay in the
    // value.
    for (const auto& [sample, held] : {std::pair{0.3, 0.3}, {1.5, 1.0}, {-1.0, 0.0}, {nan, 0.0}})
        EXPECT_EQ(multiSliderHeldValue(sample, unit), held) << sample;

    // Four bars on 200 pixels get 50 each, with one pixel left free on both sides: bar 2 starts at
    // 100 + 1 and is 48 wide. A value of 0.75 makes it 75 high, with its top at y 25.
    EXPECT_EQ(multiSliderBar(2, 4, 200, 100, 0.75, unit), (BarRect{101, 25, 48, 75}));
    EXPECT_EQ(multiSliderBar(0, 4, 200, 100, 0.0, unit), (BarRect{1, 100, 48, 0}));
    // Here a slot is 200 / 400 = 0.5 pixels, so bar 3 starts at 1.5 + 1 = 2.5. Taking off both
    // margins would leave a negative width, which is raised to 1.
    EXPECT_EQ(multiSliderBar(3, 400, 200, 100, 1.0, unit), (BarRect{2.5, 0, 1, 100})) << "never under a pixel wide";

    // The bar is x divided by the bar width, cut towards zero: 120 / 50 = 2.4 is bar 2. For the
    // same reason -49 / 50 = -0.98 still counts as bar 0, where rounding down would give -1.
    // Height is held to the range, but x from -50 down or from 200 up edits nothing.
    const struct {
        double x, y, width, height;
        std::optional<MultiSliderEdit> edit;
    } cases[] = {
        {120, 25, 200, 100, MultiSliderEdit{2, 0.75}},
        {10, -20, 200, 100, MultiSliderEdit{0, 1.0}},  // above the top: upper
        {10, 130, 200, 100, MultiSliderEdit{0, 0.0}},  // below the bottom: lower
        {199.9, 50, 200, 100, MultiSliderEdit{3, 0.5}},
        {-49, 50, 200, 100, MultiSliderEdit{0, 0.5}},  // less than a bar left of the area
        {-50, 50, 200, 100, std::nullopt},
        {200, 50, 200, 100, std::nullopt},  // right of the last bar
        {nan, 50, 200, 100, std::nullopt},
        {10, 50, 0, 100, std::nullopt},
        {10, 50, 200, 0, std::nullopt},
        {10, 50, nan, 100, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(multiSliderEdit(c.x, c.y, c.width, c.height, 4, unit), c.edit) << c.x << ", " << c.y;
    EXPECT_FALSE(multiSliderAreaUsable(0, 100));
    EXPECT_FALSE(multiSliderAreaUsable(200, std::numeric_limits<double>::infinity()));
    EXPECT_TRUE(multiSliderAreaUsable(0.5, 0.5));
}

// The count is how many times 120 + 16 fits into the width + 16: 392 + 16 = 408 makes exactly 3,
// while 391 makes 2 columns of (391 - 16) / 2 = 187.5. There is at least one column and it is not
// squeezed below 120, even in a width of 60.
TEST(SynthViewRulesTest, ColumnsOfAtLeast120ShareTheWidthAndCellsFillRowByRow) {
    const struct {
        double width;
        int columns;
        double columnWidth;
    } grids[] = {
        {500, 3, (500 - 32) / 3.0}, {392, 3, 120}, {391, 2, 187.5}, {256, 2, 120},
        {255, 1, 255},              {60, 1, 120},  {-10, 1, 120},   {nan, 1, 120},
    };
    for (const auto& g : grids) {
        const SynthViewGrid grid = synthViewGrid(g.width);
        EXPECT_EQ(grid.columns, g.columns) << g.width;
        EXPECT_DOUBLE_EQ(grid.columnWidth, g.columnWidth) << g.width;
    }
    // Steps are cell size plus the 16-pixel gap. Index 4 in three columns is column 1 of row 1: x
    // = 150 + 16 = 166 and y = 80 + 16 = 96.
    const SynthViewGrid three{3, 150};
    EXPECT_EQ(synthViewCell(0, three, 80), (SynthViewCell{0, 0}));
    EXPECT_EQ(synthViewCell(2, three, 80), (SynthViewCell{332, 0}));
    EXPECT_EQ(synthViewCell(4, three, 80), (SynthViewCell{166, 96}));
}

// The screen's own origin is taken off first: x 2560 on a screen that starts at 1920 is 640 / 1280
// = 0.5. For y the share is turned over, so 810 of 1080 gives 0.25. A NaN pointer gives no share
// here, unlike the pad, which writes its lower ends.
TEST(PointerRulesTest, APositionIsAShareOfThePrimaryScreenWithYUp) {
    const ScreenRect screen{0, 0, 1920, 1080};
    const ScreenRect right{1920, 0, 1280, 1024};  // the primary screen right of another
    const struct {
        double x, y;
        ScreenRect screen;
        std::optional<PointerShare> share;
    } cases[] = {
        {480, 810, screen, PointerShare{0.25, 0.25}},
        {1920, 0, screen, PointerShare{1, 1}},          // top right corner
        {-50, 540, screen, PointerShare{0, 0.5}},       // beyond the left edge
        {960, 2000, screen, PointerShare{0.5, 0}},      // below the bottom
        {2560, 512, right, PointerShare{0.5, 0.5}},
        {100, 512, right, PointerShare{0, 0.5}},        // on the other screen: the nearest edge
        {10, 10, ScreenRect{0, 0, 0, 1080}, std::nullopt},
        {10, 10, ScreenRect{0, 0, 1920, nan}, std::nullopt},
        {nan, 10, screen, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(pointerShare(c.x, c.y, c.screen), c.share) << c.x << ", " << c.y;

    // Bit 8 alone decides, as in the X11 pointer state, where modifier keys sit below it and the
    // other buttons above. The mask has to be tested by bit, since held keys change its total
    // value.
    EXPECT_EQ(leftButtonFromMask(0), 0.0);
    EXPECT_EQ(leftButtonFromMask(1u << 8), 1.0);
    EXPECT_EQ(leftButtonFromMask((1u << 8) | (1u << 0)), 1.0) << "with Shift held";
    EXPECT_EQ(leftButtonFromMask((1u << 9) | (1u << 10)), 0.0) << "the middle and right buttons";
}

// Fields are sample rate, lowest and highest frequency, floor and ceiling in dB, and each row
// breaks one rule. The fragment "minHz must" is longer than the name so that a message which
// merely mentions minHz does not match.
TEST(SpectrumRulesTest, SettingsAreCheckedInOrder) {
    const struct {
        SpectrumSettings settings;
        const char* named;
    } cases[] = {
        {{0, 20, 20000, -100, 0}, "sampleRate"},   {{nan, 20, 20000, -100, 0}, "sampleRate"},
        {{48000, 0, 20000, -100, 0}, "minHz must"}, {{48000, 20, 20, -100, 0}, "below maxHz"},
        {{48000, 20, nan, -100, 0}, "below maxHz"}, {{48000, 20, 20000, 0, 0}, "floorDB"},
    };
    for (const auto& c : cases) {
        try {
            checkSpectrumSettings(c.settings);
            ADD_FAILURE() << "accepted, expected " << c.named;
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos) << error.what();
        }
    }
    // One decibel between floor and ceiling is enough; equal values are refused above because the
    // level divides by their difference.
    EXPECT_NO_THROW(checkSpectrumSettings({48000, 20, 20000, -100, -99}));
}

TEST(SpectrumRulesTest, LevelsTheZeroLineAndTheCurvesBins) {
    // The level is (20 log10(magnitude) - floor) / (ceiling - floor), held to 0...1: 0.01 is -40
    // dB, so 60 / 100 = 0.6. Zero, negative and NaN magnitudes count as silence.
    for (const auto& [magnitude, level] :
         {std::pair{1.0, 1.0}, {0.01, 0.6}, {10.0, 1.0}, {0.0, 0.0}, {-1.0, 0.0}, {nan, 0.0}})
        EXPECT_NEAR(spectrumLevel(magnitude, -100, 0), level, 1e-12) << magnitude;
    // The logarithm of zero is minus infinity, so silence is given a finite level. The low range
    // makes it visible: (-200 + 250) / 100 = 0.5.
    EXPECT_NEAR(spectrumLevel(0.0, -250, -150), 0.5, 1e-12) << "silence reads -200 dB";

    // The line lies at height x ceiling / (ceiling - floor), held to the view: 300 x 100 / 200 =
    // 150 in the last case, and an edge when 0 dB falls outside the range.
    EXPECT_EQ(zeroDBLineY(-100, -10, 300), 0.0) << "0 dB above the ceiling: the top edge";
    EXPECT_EQ(zeroDBLineY(10, 20, 300), 300.0);
    EXPECT_EQ(zeroDBLineY(-100, 100, 300), 150.0);

    // fftSize 2048 at 48 kHz from 20 Hz to 20 kHz over 1000 pixels: bins 1 to
    // 853 (853 x 23.4375 = 19992 Hz; 854 lies above 20 kHz).
    const SpectrumSettings audio{48000, 20, 20000, -100, 0};
    // The stale point shows that the curve replaces what the vector holds; the same vector is
    // passed in again below, so appending would spoil the counts.
    std::vector<SpectrumPoint> points{{7, 7}};
    spectrumCurve(std::vector<float>(1025, 1.0f), 2048, audio, 1000, 200, points);
    ASSERT_EQ(points.size(), 853u);
    EXPECT_NEAR(points.front().x, std::log(23.4375 / 20) / std::log(1000.0) * 1000, 1e-9);
    EXPECT_NEAR(points.back().x, std::log(853 * 23.4375 / 20) / std::log(1000.0) * 1000, 1e-9);
    EXPECT_EQ(points.front().y, 0.0) << "0 dB at the ceiling";
    spectrumCurve(std::vector<float>(100, 0.0f), 2048, audio, 1000, 200, points);
    // Bin 0 is left out, as 0 Hz has no place on a log axis, so 100 magnitudes give bins 1 to 99.
    EXPECT_EQ(points.size(), 99u) << "no further than the magnitudes";
    EXPECT_EQ(points.back().y, 200.0) << "silence on the bottom edge";
    // The highest bin is 1024 x 23.4375 = 24000 Hz, below the 30 kHz start, and the points of the
    // previous call must be gone.
    spectrumCurve(std::vector<float>(1025, 1.0f), 2048, {48000, 30000, 40000, -100, 0}, 1000, 200, points);
    EXPECT_TRUE(points.empty()) << "no bin inside the range";
}

TEST(SpectrumRulesTest, WaterfallColumnsBinsAndColours) {
    // The width is cut to whole pixels and never goes below one column, so a view without a usable
    // width still gets a valid column count.
    for (const auto& [width, columns] : {std::pair{1000.7, 1000}, {2.0, 2}, {1.5, 1}, {0.0, 1}, {nan, 1}})
        EXPECT_EQ(waterfallColumns(width), columns) << width;
    const SpectrumSettings audio{48000, 20, 20000, -100, 0};
    // A column's frequency is 20 x 1000^(column / 1000), divided by the bin width of 23.4375 Hz
    // and cut down: column 500 is 632.46 / 23.4375 = 26.98, hence bin 26. Column 0 comes to 0.85
    // and so to bin 0.
    const std::vector<std::int64_t> bins = waterfallColumnBins(1000, 2048, audio);
    ASSERT_EQ(bins.size(), 1000u);
    EXPECT_EQ(bins[0], 0) << "20 Hz";
    EXPECT_EQ(bins[500], 26) << "632 Hz";
    EXPECT_EQ(bins[999], 847) << "19.86 kHz";
    // The last column lies at 1e300^0.75 = 1e225 Hz. Converting a number that large to an integer
    // is undefined, so the limit has to be applied while it is still a double.
    const std::vector<std::int64_t> far = waterfallColumnBins(4, 2048, {48000, 1, 1e300, -100, 0});
    EXPECT_EQ(far.back(), 1024) << "held to fftSize / 2 before it could overflow";

    // The hue stays fixed and brightness equals the level, so silence is black. Saturation rises
    // faster, to 0.75 at half level.
    EXPECT_EQ(waterfallColour(0.0), (StripeColour{0.33, 0, 0}));
    EXPECT_EQ(waterfallColour(0.5), (StripeColour{0.33, 0.75, 0.5}));
    EXPECT_EQ(waterfallColour(1.0), (StripeColour{0.33, 1, 1}));
}

// White on a tint has the contrast 1.05 / (luminance + 0.05), which reaches 3:1 up to a luminance
// of 0.3. Red comes to about 0.26 and keeps white text; orange, at about 0.46, needs dark text.
TEST(TintTextRulesTest, DarkTextOnBrightTintsWhiteWhereItKeepsThreeToOne) {
    const struct {
        const char* tint;
        int red, green, blue;
        bool dark;
    } cases[] = {
        {"orange", 0xff, 0x9f, 0x0a, true},         // white would be about 2:1
        {"meters' green", 0x30, 0xd1, 0x58, true},
        {"yellow", 0xff, 0xd6, 0x0a, true},
        {"white", 0xff, 0xff, 0xff, true},
        {"red", 0xff, 0x45, 0x3a, false},           // about 3.4:1
        {"accent blue", 0x0a, 0x84, 0xff, false},
        {"dark red", 0xd4, 0x39, 0x30, false},
        {"grey 0.16", 0x29, 0x29, 0x29, false},
        {"black", 0, 0, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wantsDarkText(c.red / 255.0, c.green / 255.0, c.blue / 255.0), c.dark) << c.tint;
    EXPECT_NEAR(relativeLuminance(1, 1, 1), 1.0, 1e-12);
    // Channels are gamma-decoded before they are weighted, which is why a mid grey gives 0.214 and
    // not 0.5.
    EXPECT_NEAR(relativeLuminance(0.5, 0.5, 0.5), 0.214, 1e-3);
}

// The colour follows the load itself, not its rounded text: 0.4999 reads "50.0%" and is still
// green. Text stops at 999.9% and the bar at full width. NaN is shown as the worst case, red with
// a full bar, and a negative load keeps its sign in the text but has no bar.
TEST(CPURowRulesTest, ColourTextAndBar) {
    const struct {
        double load;
        CPULoadLevel level;
        const char* text;
        double fraction;
    } cases[] = {
        {0.0, CPULoadLevel::green, "0.0%", 0.0},       {0.4999, CPULoadLevel::green, "50.0%", 0.4999},
        {0.5, CPULoadLevel::yellow, "50.0%", 0.5},     {0.7999, CPULoadLevel::yellow, "80.0%", 0.7999},
        {0.8, CPULoadLevel::red, "80.0%", 0.8},        {1.5, CPULoadLevel::red, "150.0%", 1.0},
        {20.0, CPULoadLevel::red, "999.9%", 1.0},      {nan, CPULoadLevel::red, "nan%", 1.0},
        {-0.2, CPULoadLevel::green, "-20.0%", 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cpuLoadLevel(c.load), c.level) << c.load;
        EXPECT_EQ(cpuLoadText(c.load), c.text) << c.load;
        EXPECT_DOUBLE_EQ(cpuBarFraction(c.load), c.fraction) << c.load;
    }
}

// A sample sits at the lane's centre minus value x 0.44 of the lane height: for lane 1 of three,
// 150 - 44 = 106. Values beyond 1 are not clamped.
TEST(ScopeRulesTest, LanesStackAndSamplesSpan88PercentOfALane) {
    const ScopeGeometry one(1000, 400, 1);
    EXPECT_DOUBLE_EQ(one.laneCentre(0), 200);
    const ScopeGeometry three(1000, 300, 3);
    EXPECT_DOUBLE_EQ(three.laneHeight, 100);
    EXPECT_DOUBLE_EQ(three.laneCentre(2), 250);
    EXPECT_DOUBLE_EQ(three.separatorY(0), 100);
    EXPECT_DOUBLE_EQ(three.sampleY(1, 1.0), 100 + 6) << "1.0 sits 0.06 L below the lane's top";
    EXPECT_DOUBLE_EQ(three.sampleY(1, -1.0), 200 - 6) << "-1.0 sits 0.06 L above its bottom";
    EXPECT_LT(three.sampleY(1, 2.0), 100) << "2.0 leaves its lane upwards";
    EXPECT_DOUBLE_EQ(three.sampleX(0, 2048), 0);
    // The last index is count - 1, so x divides by 2047 and the final sample reaches the right
    // edge exactly.
    EXPECT_DOUBLE_EQ(three.sampleX(2047, 2048), 1000);
    EXPECT_DOUBLE_EQ(ScopeGeometry(10, 10, 0).laneHeight, 10) << "no lanes is drawn as one";
}

// The fitted range is the span of the values plus a tenth of it at both ends: 1...3 becomes
// 0.8...3.2. A single value has no span and gets 1e-7 on either side, so the range does not
// collapse; no values give 0...1.
TEST(PlotRulesTest, RangesAndHeights) {
    const struct {
        std::vector<double> values;
        double low;
        double high;
    } ranges[] = {
        {{}, 0.0, 1.0},
        {{0, 1, 0}, -0.1, 1.1},
        {{0.5}, 0.5 - 1e-7, 0.5 + 1e-7},
        {{1, 2, 3}, 0.8, 3.2},
        {{-4, 4}, -4.8, 4.8},
    };
    for (const auto& c : ranges) {
        const PlotRange range = fittedRange(c.values);
        EXPECT_NEAR(range.low, c.low, 1e-12) << c.values.size();
        EXPECT_NEAR(range.high, c.high, 1e-12) << c.values.size();
    }
    EXPECT_DOUBLE_EQ(plotY(1.1, {-0.1, 1.1}, 200), 0.0) << "the top";
    EXPECT_DOUBLE_EQ(plotY(-0.1, {-0.1, 1.1}, 200), 200.0);
    // Height is measured down from the top of the range: (1.1 - 0.5) / 1.2 x 200 = 100.
    EXPECT_DOUBLE_EQ(plotY(0.5, {-0.1, 1.1}, 200), 100.0);
    EXPECT_DOUBLE_EQ(plotY(7.0, {2, 2}, 90), 45.0) << "a range of one value: mid-height";
    EXPECT_LT(plotY(3.0, {1, 2}, 100), 0.0) << "above the range: off the top";
}

// Release wins from its node onwards. With a release node the loop covers the segments from the
// loop node up to it; without one, just the single segment at the loop node counts as loop, and
// those after it return to attack.
TEST(PlotRulesTest, EnvelopePhases) {
    using P = EnvelopePhase;
    const std::optional<std::int64_t> none;
    const struct {
        std::optional<std::int64_t> loop;
        std::optional<std::int64_t> release;
        std::vector<P> phases;  // of segments 0, 1, 2, 3
    } cases[] = {
        {none, none, {P::attack, P::attack, P::attack, P::attack}},
        {none, 2, {P::attack, P::attack, P::release, P::release}},
        {1, none, {P::attack, P::loop, P::attack, P::attack}},
        {1, 3, {P::attack, P::loop, P::loop, P::release}},
        {0, 1, {P::loop, P::release, P::release, P::release}},
    };
    for (const auto& c : cases)
        for (std::int64_t i = 0; i < 4; ++i)
            EXPECT_EQ(envelopePhase(i, c.loop, c.release), c.phases[static_cast<std::size_t>(i)])
                << "loop " << c.loop.value_or(-1) << ", release " << c.release.value_or(-1) << ", segment " << i;
}

TEST(PlotRulesTest, StepsShareTheBudgetByDurationWithTwoToTheBudgetEach) {
    // The budget is two steps per pixel of width, rounded up: 10.2 pixels give 20.4 and so 21.
    // Unusable widths give 0, which the segment rule below still turns into steps.
    EXPECT_EQ(envelopeStepBudget(600), 1200);
    EXPECT_EQ(envelopeStepBudget(10.2), 21);
    EXPECT_EQ(envelopeStepBudget(0), 0);
    EXPECT_EQ(envelopeStepBudget(nan), 0);
    constexpr double inf = std::numeric_limits<double>::infinity();
    // A segment gets duration / total x budget steps, held between 2 and the budget: 0.1 of 1200
    // is 120. The minimum wins even over a budget of 1. An infinite duration takes the whole
    // budget, but infinity over infinity is NaN and falls back to 2.
    const struct {
        double duration;
        double total;
        int budget;
        int steps;
    } cases[] = {
        {0.1, 1.0, 1200, 120}, {0.9, 1.0, 1200, 1080}, {0.0, 1.0, 1200, 2},   {0.001, 1.0, 1200, 2},
        {0.0021, 1.0, 1200, 3}, {-1.0, 1.0, 1200, 2},  {inf, 1.0, 1200, 1200}, {1.0, inf, 1200, 2},
        {nan, 1.0, 1200, 2},   {inf, inf, 1200, 2},    {1.0, 1.0, 1, 2},       {2.0, 1.0, 100, 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(envelopeSegmentSteps(c.duration, c.total, c.budget), c.steps)
            << c.duration << " of " << c.total << " over " << c.budget;
}

TEST(PlotRulesTest, EnvelopeDrawing) {
    // Levels 0, 1, 0 over 0.1 s and 0.9 s, released at node 1, on 600 x 200.
    const brellin::Envelope released(
        brellin::Envelope::Breakpoints{.levels = {0, 1, 0}, .durations = {0.1, 0.9}, .releaseNode = 1});
    const EnvelopePlot plot = envelopePlot(released, 600, 200);
    ASSERT_FALSE(plot.flatY.has_value());
    // The levels 0...1 are padded to -0.1...1.1, so level 0 is drawn at 200 x 1.1 / 1.2 = 183.3
    // and level 1 at 16.7. Guides follow the levels one by one, so the repeated 0 appears twice.
    const double zeroY = 200 * 1.1 / 1.2;
    ASSERT_EQ(plot.guideYs.size(), 3u);
    EXPECT_NEAR(plot.guideYs[0], zeroY, 1e-9);
    EXPECT_NEAR(plot.guideYs[1], 200 * 0.1 / 1.2, 1e-9);
    EXPECT_NEAR(plot.guideYs[2], zeroY, 1e-9);
    ASSERT_EQ(plot.segments.size(), 2u);
    EXPECT_EQ(plot.segments[0].phase, EnvelopePhase::attack);
    EXPECT_EQ(plot.segments[1].phase, EnvelopePhase::release);
    // The width of 600 gives a budget of 1200 steps, of which 0.1 s out of 1 s gets 120; a path
    // has one point more than it has steps.
    EXPECT_EQ(plot.segments[0].points.size(), 121u) << "120 steps and the start";
    EXPECT_EQ(plot.segments[1].points.size(), 1081u);
    EXPECT_NEAR(plot.segments[0].points.back().x, 60.0, 1e-9);
    EXPECT_NEAR(plot.segments[0].points.back().y, 200 * 0.1 / 1.2, 1e-9);
    EXPECT_NEAR(plot.segments[1].points.back().x, 600.0, 1e-9);
    EXPECT_FALSE(plot.loopX.has_value());
    ASSERT_TRUE(plot.releaseX.has_value());
    EXPECT_NEAR(*plot.releaseX, 60.0, 1e-9) << "w / 10";

    // Without a finite total duration above zero, time cannot be mapped to x, so a flat line at
    // the first level's height replaces the segments. Infinity plus minus infinity is NaN, which a
    // check for zero or infinity alone would miss.
    const struct {
        const char* what;
        brellin::Envelope envelope;
        double flatY;
    } flat[] = {
        {"one level: mid-height", brellin::Envelope(brellin::Envelope::Breakpoints{.levels = {0.3}}), 100.0},
        {"no levels: the bottom edge", brellin::Envelope(), 200.0},
        {"no duration", brellin::Envelope(brellin::Envelope::Breakpoints{.levels = {0, 1}, .durations = {0.0}}),
         200 * 1.1 / 1.2},
        {"an endless segment",
         brellin::Envelope(brellin::Envelope::Breakpoints{
             .levels = {0, 1, 0}, .durations = {std::numeric_limits<double>::infinity(), 1.0}}),
         200 * 1.1 / 1.2},
        {"durations that cancel out to no number",
         brellin::Envelope(brellin::Envelope::Breakpoints{
             .levels = {0, 1, 0},
             .durations = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}}),
         200 * 1.1 / 1.2},
    };
    for (const auto& c : flat) {
        const EnvelopePlot drawn = envelopePlot(c.envelope, 600, 200);
        ASSERT_TRUE(drawn.flatY.has_value()) << c.what;
        EXPECT_NEAR(*drawn.flatY, c.flatY, 1e-9) << c.what;
        EXPECT_TRUE(drawn.segments.empty()) << c.what;
    }

    // A segment of no duration among others: two steps, all at one point.
    const brellin::Envelope jump(brellin::Envelope::Breakpoints{
        .levels = {0, 1, 0.5, 0}, .durations = {0.5, 0.0, 0.5}, .loopNode = 1});
    // Node 1 lies 0.5 s into a total of 1 s, so the empty segment starts and ends at x = 50. It
    // still has to yield points, or the path would lose its loop part and the jump from 1 to 0.5.
    const EnvelopePlot jumped = envelopePlot(jump, 100, 50);
    ASSERT_EQ(jumped.segments.size(), 3u);
    EXPECT_EQ(jumped.segments[1].phase, EnvelopePhase::loop);
    EXPECT_EQ(jumped.segments[2].phase, EnvelopePhase::attack);
    ASSERT_EQ(jumped.segments[1].points.size(), 3u);
    for (const PlotPoint& point : jumped.segments[1].points) EXPECT_DOUBLE_EQ(point.x, 50.0);
    ASSERT_TRUE(jumped.loopX.has_value());
    EXPECT_DOUBLE_EQ(*jumped.loopX, 50.0);
}

// Dots spread from edge to edge at index / (count - 1) of the width. The heights use the fitted
// range 0.8...3.2: value 1 lands at 60 x 2.2 / 2.4 = 55, which is 11/12 of the height.
TEST(PlotRulesTest, ScatterDrawing) {
    const ScatterPlot three = scatterPlot({1, 2, 3}, std::nullopt, true, 120, 60);
    ASSERT_EQ(three.dots.size(), 3u);
    const PlotPoint expected[] = {{0, 60 * 11.0 / 12}, {60, 30}, {120, 60 / 12.0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(three.dots[i].x, expected[i].x, 1e-9) << i;
        EXPECT_NEAR(three.dots[i].y, expected[i].y, 1e-9) << i;
    }
    EXPECT_FALSE(three.zeroY.has_value()) << "0 is below 0.8...3.2";

    // Equal values rely on the tiny padding of the fitted range to sit at mid-height. Dividing by
    // so small a range magnifies rounding, hence the looser tolerance.
    const ScatterPlot equal = scatterPlot({4, 4, 4, 4}, std::nullopt, false, 90, 40);
    for (const PlotPoint& dot : equal.dots) EXPECT_NEAR(dot.y, 20.0, 1e-6);
    EXPECT_DOUBLE_EQ(equal.dots.back().x, 90.0);

    const ScatterPlot outside = scatterPlot({0.5, 1.5, 3}, PlotRange{1, 2}, true, 100, 100);
    EXPECT_FALSE(outside.zeroY.has_value()) << "0 lies outside 1...2";
    // A given range is used as it stands, and dots outside it are kept: (2 - 0.5) / 1 x 100 = 150,
    // below a plot 100 high.
    EXPECT_DOUBLE_EQ(outside.dots[0].y, 150.0) << "below the range: off the bottom";
    const ScatterPlot around = scatterPlot({-1, 1}, PlotRange{-2, 2}, true, 100, 100);
    ASSERT_TRUE(around.zeroY.has_value());
    EXPECT_DOUBLE_EQ(*around.zeroY, 50.0);
    EXPECT_FALSE(scatterPlot({-1, 1}, PlotRange{-2, 2}, false, 100, 100).zeroY.has_value());

    // With one sample index / (count - 1) would be 0 / 0, so this case is handled apart and
    // ignores both value and range.
    const ScatterPlot one = scatterPlot({123}, PlotRange{0, 1}, false, 80, 30);
    ASSERT_EQ(one.dots.size(), 1u);
    EXPECT_EQ(one.dots[0], (PlotPoint{40, 15})) << "one sample: the centre, whatever its value";
    EXPECT_TRUE(scatterPlot({}, std::nullopt, true, 80, 30).dots.empty());
    EXPECT_FALSE(scatterPlot({}, std::nullopt, true, 80, 30).zeroY.has_value());
}

/// The wall time of `hour`:`minute`:`second` plus `millis` today, local time.
platform::WallTime localTime(int hour, int minute, int second, double millis) {
    // Today's date is taken from the clock and just the time of day replaced, so the expected
    // texts hold in whatever time zone the test runs.
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    today.tm_hour = hour;
    today.tm_min = minute;
    today.tm_sec = second;
    // A negative flag makes mktime work out whether daylight saving applies; the flag left over
    // from the present moment could be wrong for the hour just set and shift the result.
    today.tm_isdst = -1;
    return {static_cast<double>(std::mktime(&today)) + millis / 1000.0, 0};
}

// Milliseconds are rounded and carried over: 58 s and 999.6 ms becomes 59.000, not 58.1000 or
// 58.000. Times that are no finite number get a placeholder of the same twelve characters, which
// keeps the column aligned.
TEST(MessageRulesTest, TheTimeColumnIsTwelveCharactersOfLocalTime) {
    const struct {
        platform::WallTime time;
        const char* text;
    } cases[] = {
        {localTime(9, 5, 3, 7), "09:05:03.007"},
        {localTime(23, 59, 58, 999.6), "23:59:59.000"},
        {localTime(0, 0, 0, 0), "00:00:00.000"},
        {localTime(13, 30, 0, 250), "13:30:00.250"},
        {{nan, 0}, "--:--:--.---"},
        {{std::numeric_limits<double>::infinity(), 0}, "--:--:--.---"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(messageTimeText(c.time), c.text);
        EXPECT_EQ(messageTimeText(c.time).size(), 12u);
    }
}

// A window is the first index and the count of the newest messages: 3 of 5 start at index 2.
// Asking for more than there are gives them all, and zero or negative line counts give an empty
// window at the end.
TEST(MessageRulesTest, BannerWindowCountsAndTexts) {
    const struct {
        std::size_t total;
        int lineCount;
        MessageWindow window;
    } windows[] = {
        {5, 3, {2, 3}}, {2, 3, {0, 2}}, {5, 0, {5, 0}}, {5, -2, {5, 0}}, {0, 3, {0, 0}}, {3, 3, {0, 3}},
    };
    for (const auto& c : windows) EXPECT_EQ(bannerWindow(c.total, c.lineCount), c.window) << c.total << " " << c.lineCount;

    using brellin::BrellinMessage;
    using brellin::BrellinMessageTier;
    // Messages 4 and 5 keep their default tier and count as info, which makes the counts 2 info, 3
    // warnings and 1 error, in that order.
    std::vector<BrellinMessage> messages(6);
    messages[0].tier = messages[1].tier = messages[2].tier = BrellinMessageTier::warning;
    messages[3].tier = BrellinMessageTier::error;
    EXPECT_EQ(tierCounts(messages), (std::array<int, 3>{2, 3, 1}));
    EXPECT_EQ(tierCounts({}), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(tierLabel(BrellinMessageTier::info), "INFO");
    EXPECT_EQ(tierLabel(BrellinMessageTier::warning), "WARN");
    EXPECT_EQ(tierLabel(BrellinMessageTier::error), "ERR");
    EXPECT_FALSE(showsSource(std::nullopt));
    EXPECT_FALSE(showsSource(std::string()));
    EXPECT_TRUE(showsSource(std::string("Engine")));
    EXPECT_EQ(emptyLogText(true), "No messages.");
    EXPECT_EQ(emptyLogText(false), "No messages match the current filter.");
}

/// A tree: root(1) > main(2) > [group(3) > [synth(4), parallel(5) > [synth(6)]], synth(7)].
brellin::NodeTreeSnapshot sampleTree() {
    using Node = brellin::NodeTreeSnapshot::Node;
    using Kind = Node::Kind;
    // Nodes are built from the leaves up because a parent takes copies of its children; changing a
    // child after its parent is made would not reach the tree.
    Node synth4{nullptr, 4, Kind::synth, "Osc", "Osc", {}};
    Node synth6{nullptr, 6, Kind::synth, "Env", "Env", {}};
    Node parallel{nullptr, 5, Kind::parallelGroup, "", "ParallelGroup", {synth6}};
    Node group{nullptr, 3, Kind::group, "", "Group", {synth4, parallel}};
    Node synth7{nullptr, 7, Kind::synth, "Out", "Out", {}};
    Node main{nullptr, 2, Kind::group, "", "mainGroup", {group, synth7}};
    return {Node{nullptr, 1, Kind::group, "", "rootGroup", {main}}};
}

// A row appears when all containers above it are expanded. So {2, 3, 5} without the root shows the
// root alone, and 5 stays hidden while 3 is closed. Serials of synths or of no node at all, such
// as 4 and 99, are ignored.
TEST(NodeOutlineTest, RowsFollowTheExpansionDepthFirst) {
    const auto tree = sampleTree();
    const auto serials = [](const std::vector<OutlineRow>& rows) {
        std::vector<std::pair<std::uint64_t, int>> all;
        for (const OutlineRow& row : rows) all.emplace_back(row.node->serial, row.depth);
        return all;
    };
    using Rows = std::vector<std::pair<std::uint64_t, int>>;
    const struct {
        NodeExpansion expanded;
        Rows rows;
    } cases[] = {
        {{}, {{1, 0}}},
        {{1}, {{1, 0}, {2, 1}}},
        {{1, 2}, {{1, 0}, {2, 1}, {3, 2}, {7, 2}}},
        {{1, 2, 3}, {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 3}, {7, 2}}},
        {{1, 2, 3, 5}, {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 3}, {6, 4}, {7, 2}}},
        {{2, 3, 5}, {{1, 0}}},
        {{1, 2, 5, 4, 99}, {{1, 0}, {2, 1}, {3, 2}, {7, 2}}},
    };
    for (const auto& c : cases) EXPECT_EQ(serials(outlineRows(tree, c.expanded)), c.rows) << c.rows.size();

    // The rows are now 1, 2, 3, 4, 5, 7, so index 2 is the open group, 3 a synth and 4 the closed
    // parallel group.
    const auto rows = outlineRows(tree, {1, 2, 3});
    EXPECT_TRUE(rows[2].isContainer && rows[2].isExpanded);
    EXPECT_TRUE(rows[4].isContainer && !rows[4].isExpanded) << "a parallel group is a container";
    EXPECT_FALSE(rows[3].isContainer);
    EXPECT_EQ(allContainers(tree), (NodeExpansion{1, 2, 3, 5}));
    EXPECT_EQ(topExpansion(tree), (NodeExpansion{1, 2}));
}

TEST(NodeOutlineTest, TagsCountsAndSummary) {
    EXPECT_EQ(nodeTag(0, 0), nodeTag(0, 0));
    // A tag is "#" and four hex digits. Four digits cannot tell all serials apart, so the test
    // asks for form and repeatability and does not claim that tags are unique.
    for (const std::uint64_t serial : {1ull, 2ull, 77ull, 123456789ull}) {
        const std::string tag = nodeTag(serial);
        ASSERT_EQ(tag.size(), 5u);
        EXPECT_EQ(tag[0], '#');
        EXPECT_EQ(tag.find_first_not_of("0123456789abcdef", 1), std::string::npos) << tag;
        EXPECT_EQ(nodeTag(serial), tag) << "the same for the whole run";
    }
    EXPECT_NE(nodeTag(5, 1), nodeTag(5, 2)) << "seeded";
    EXPECT_EQ(childCountText(0), "(0)");
    EXPECT_EQ(childCountText(12), "(12)");
    EXPECT_EQ(treeSummary(sampleTree()), (TreeSummary{1, 2}));
    brellin::NodeTreeSnapshot bare;
    EXPECT_EQ(treeSummary(bare), (TreeSummary{0, 0}));
}

// The shown volume is 20 log10(gain) held to -90...+12: a gain of 10 would be +20 and stops at
// +12. Negative, infinite and NaN gains read as the bottom of the range, so a broken gain is not
// shown as loud.
TEST(EngineStatusRulesTest, VolumeFromGainAndBack) {
    const struct {
        double gain;
        const char* text;
    } shown[] = {
        {1.0, "+0.0"}, {0.0, "-90.0"}, {10.0, "+12.0"}, {nan, "-90.0"}, {-0.5, "-90.0"},
        {std::numeric_limits<double>::infinity(), "-90.0"}, {1e-9, "-90.0"}, {0.5, "-6.0"}, {1.5, "+3.5"},
    };
    for (const auto& c : shown) EXPECT_EQ(volumeText(volumeDbForGain(c.gain)), c.text) << c.gain;

    // The way back is 10^(dB / 20) with the same limits, so 12 and above give 10^0.6. From -90
    // down the gain is a true zero rather than 10^-4.5, while -89.99 still gives a small sound.
    const struct {
        double db;
        double gain;
    } sent[] = {
        {-90.0, 0.0}, {-120.0, 0.0}, {nan, 0.0}, {0.0, 1.0}, {-20.0, 0.1}, {12.0, std::pow(10.0, 0.6)},
        {-89.99, std::pow(10.0, -89.99 / 20.0)}, {40.0, std::pow(10.0, 0.6)},
    };
    for (const auto& c : sent) EXPECT_DOUBLE_EQ(gainForVolumeDb(c.db), c.gain) << c.db;
    EXPECT_EQ(gainForVolumeDb(-90.0), 0.0) << "exactly silent at the bottom of the range";
    EXPECT_EQ(volumeDbForGain(gainForVolumeDb(-90.0)), -90.0) << "and read back as -90";
    EXPECT_EQ(volumeText(-0.04), "-0.0");
    // 3.25 is exact in binary and so a real tie, which goes to the even digit 2.
    EXPECT_EQ(volumeText(3.25), "+3.2") << "rounded as printf rounds";
}

// Spaces around the number are dropped, a typographic minus is accepted, and results are held to
// -90...12. One leading plus is taken off before parsing, so "+-3" is -3 but "++3" fails. Trailing
// text, hex and words for non-numbers are refused.
TEST(EngineStatusRulesTest, TypedVolumeText) {
    const std::optional<double> refused;
    const struct {
        const char* text;
        std::optional<double> db;
    } cases[] = {
        {" +3.5 ", 3.5},     {"\t-1\t", -1.0},   {"50", 12.0},   {"-120", -90.0}, {"\u22126", -6.0},
        {"1e1", 10.0},       {"+-3", -3.0},      {"0", 0.0},     {"nan", refused}, {"inf", refused},
        {"-inf", refused},   {"+nan", refused},  {"abc", refused}, {"", refused},  {"  ", refused},
        {"3.5dB", refused},  {"1,5", refused},   {"++3", refused}, {"0x10", refused}, {"3 5", refused},
    };
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // German writes a decimal comma, so a parser that followed the locale would accept "1,5" and
    // stop at the point in "3.5". Both runs must give the same answers.
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        std::setlocale(LC_ALL, locale);
        for (const auto& c : cases) EXPECT_EQ(parseVolumeText(c.text), c.db) << "\"" << c.text << "\" in " << locale;
    }
    std::setlocale(LC_ALL, previous.c_str());
}

// The current rate is added to the standard list when it is not in it, so it can be shown as
// selected. NaN has no place in a sorted list and is left out.
TEST(EngineStatusRulesTest, SampleRatesAndConfigurationErrors) {
    const std::vector<double> base{44100, 48000, 88200, 96000, 176400, 192000};
    EXPECT_EQ(sampleRateOptions(48000), base);
    const std::vector<double> low = sampleRateOptions(22050);
    ASSERT_EQ(low.size(), 7u);
    EXPECT_EQ(low.front(), 22050);
    EXPECT_EQ(sampleRateOptions(50000).at(2), 50000) << "in its sorted place";
    EXPECT_EQ(sampleRateOptions(nan), base);
    EXPECT_EQ(sampleRateLabel(44100), "44100 Hz");
    EXPECT_EQ(sampleRateLabel(22050.9), "22050 Hz") << "truncated";
    // A case that carries a value shows it quoted in brackets; one without a value is its bare
    // name.
    EXPECT_EQ(configErrorText(brellin::SynthesisEngineConfigError::invalidValue("too many channels")),
              "Config: invalidValue(\"too many channels\")");
    EXPECT_EQ(configErrorText(brellin::SynthesisEngineConfigError::engineIsRunning()), "Config: engineIsRunning");
}

}  // namespace
}  // namespace fuzzmoor::test
