// The views' numeric and text rules, apart from any widget: the knob's angle
// and drag, the value texts, the slider's tapers, the CPU row's colours and
// texts, and where the scope draws.
#include "BrellinUI/CPULoad.h"
#include "BrellinUI/KnobGesture.h"
#include "BrellinUI/ParameterFormat.h"
#include "BrellinUI/ParameterLabel.h"
#include "BrellinUI/ScopeGeometry.h"
#include "BrellinUI/SliderTaper.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

namespace fuzzmoor::test {
namespace {

using namespace brellin::ui;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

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
        EXPECT_DOUBLE_EQ(knobDragValue(c.start, startY, startY - c.travelUp, 200.0, c.range), c.expected) << c.what;
    }
    EXPECT_DOUBLE_EQ(knobDragValue(0.4, 10, 50, 0.0, {0, 1}), 0.0) << "no sensitivity: any travel is the whole range";
    EXPECT_DOUBLE_EQ(knobDragValue(0.4, 10, 10, 0.0, {0, 1}), 0.4) << "no travel and no sensitivity: no number";
}

TEST(ValueTextTest, ThreeOneOrNoDecimalsByMagnitudeInAnyLocale) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.5, "0.500"},   {-12.34, "-12.3"}, {1500, "1500"},     {999.96, "1000.0"},
        {9.9996, "10.000"}, {-1000, "-1000"},  {10.0, "10.0"},    {0.0, "0.000"},
    };
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        // A missing locale leaves "C": the rows hold either way.
        std::setlocale(LC_ALL, locale);
        for (const auto& c : cases) EXPECT_EQ(formatParameterValue(c.value), c.text) << locale;
    }
    std::setlocale(LC_ALL, previous.c_str());
}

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
    for (const double p : {0.0, 0.1, 0.37, 0.9, 1.0})
        EXPECT_NEAR(sliderPosition(sliderValue(p, audio, SliderTaper::exponential), audio, SliderTaper::exponential),
                    p, 1e-12);
}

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
    EXPECT_DOUBLE_EQ(three.sampleX(2047, 2048), 1000);
    EXPECT_DOUBLE_EQ(ScopeGeometry(10, 10, 0).laneHeight, 10) << "no lanes is drawn as one";
}

}  // namespace
}  // namespace fuzzmoor::test
