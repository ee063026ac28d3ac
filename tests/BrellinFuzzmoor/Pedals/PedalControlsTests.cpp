// The control descriptors: stepping a switch, pressing buttons, and the
// refusal of a switch or selector without two positions.
#include "BrellinFuzzmoor/Pedals/PedalControls.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace fuzzmoor::test {
namespace {

// Three evenly spaced options in rising order. All the values, and the midpoints 0.25 and 0.75,
// are exact in binary, so the ties tested below are true ties and not rounding accidents.
PedalSwitch threeWay() {
    return PedalSwitch({.label = "Mode",
                        .node = std::make_shared<brellin::UIParamNode>(0.0),
                        .options = {{"Low", 0.0}, {"Mid", 0.5}, {"High", 1.0}}});
}

struct StepCase {
    double after;
    double next;
};

// The step is taken from the nearest option's position, not to the next larger value. From 0.9 the
// distances are 0.9, 0.4 and 0.1, so High is nearest and the step wraps to 0.0 instead of going up
// to 1.0.
TEST(PedalSwitchTest, NextValueStepsFromTheNearestOptionTheEarlierOfTwoAndWraps) {
    const PedalSwitch modes = threeWay();
    const std::vector<StepCase> cases = {
        {0.2, 0.5},   // nearest 0
        {0.25, 0.5},  // 0 and 0.5 tie: the earlier wins
        {0.75, 1.0},  // 0.5 and 1 tie: 0.5 wins
        {0.9, 0.0},   // nearest 1, wrapping
        {7.0, 0.0},   // far above: the last option
        {-3.0, 0.5},  // far below: the first option
        {0.5, 1.0},
        {1.0, 0.0},
    };
    for (const StepCase& c : cases) EXPECT_EQ(modes.nextValue(c.after), c.next) << "after " << c.after;
}

TEST(PedalSwitchTest, ATwoPositionSwitchAlternatesAndOneWithoutOptionsKeepsTheValue) {
    PedalSwitch onOff({.label = "Bright",
                       .node = std::make_shared<brellin::UIParamNode>(0.0),
                       .options = {{"Off", 0.0}, {"On", 1.0}},
                       .tempoDependent = true});
    EXPECT_TRUE(onOff.tempoDependent);
    EXPECT_FALSE(onOff.rebuildsOnChange);
    double value = 0.0;
    // Each result is fed back in as the next input, so starting from 0.0 the switch must visit
    // both positions twice.
    for (const double expected : {1.0, 0.0, 1.0, 0.0}) {
        value = onOff.nextValue(value);
        EXPECT_EQ(value, expected);
    }
    // The fields stay plain data; an emptied list never fails.
    onOff.options.clear();
    EXPECT_EQ(onOff.nextValue(0.3), 0.3);
}

// EXPECT_DEATH runs each statement in a child process and matches the text it writes to standard
// error, so the stop doesn't end the test run. Both one position and none are tried, for switches
// and selectors alike.
TEST(PedalControlsDeathTest, ASwitchOrSelectorWithFewerThanTwoPositionsStopsTheProgram) {
    auto node = std::make_shared<brellin::UIParamNode>(0.0);
    EXPECT_DEATH(PedalSwitch({.label = "One", .node = node, .options = {{"Only", 0.0}}}), "at least two options");
    EXPECT_DEATH(PedalSwitch({.label = "None", .node = node, .options = {}}), "at least two options");
    EXPECT_DEATH(PedalSelectorKnob({.label = "One", .node = node, .stops = {{"Only", 1.0}}}), "at least two stops");
    EXPECT_DEATH(PedalSelectorKnob({.label = "None", .node = node, .stops = {}}), "at least two stops");
}

TEST(PedalButtonTest, AToggleFlipsAtOneHalf) {
    struct Case {
        double before;
        double after;
    };
    // The threshold belongs to the on side: 0.49 counts as off and goes to 1, while 0.5 counts as
    // on and goes to 0. A press writes exactly 0 or 1 and doesn't mirror the old value, so 0.7
    // becomes 0.0, not 0.3.
    for (const Case c : {Case{0.0, 1.0}, Case{0.49, 1.0}, Case{0.5, 0.0}, Case{0.7, 0.0}, Case{1.0, 0.0}}) {
        auto node = std::make_shared<brellin::UIParamNode>(c.before);
        const PedalButton button = PedalButton::toggle("Boost", node);
        EXPECT_EQ(button.isOn(), c.before >= 0.5) << c.before;
        button.press();
        EXPECT_EQ(node->value(), c.after) << "pressed at " << c.before;
    }
}

TEST(PedalButtonTest, EachInitialiserMakesOnlyItsOwnStyle) {
    auto indicator = std::make_shared<brellin::UIParamNode>(0.75);
    // Counts calls of the action, which captures it by reference; two presses must run it twice,
    // with no on or off state in between.
    int presses = 0;
    const PedalButton momentary =
        PedalButton::momentary("Record", indicator, [] { return std::string("Stop"); }, [&presses] { ++presses; });
    EXPECT_EQ(momentary.style, PedalButton::Style::momentary);
    EXPECT_EQ(momentary.node, nullptr);
    EXPECT_EQ(momentary.indicator, indicator);
    // The light comes from the indicator's 0.75, not from pressing: no press has happened yet.
    EXPECT_TRUE(momentary.isLit());
    EXPECT_EQ(momentary.dynamicLabel(), "Stop");
    momentary.press();
    momentary.press();
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(indicator->value(), 0.75) << "a momentary press writes no node";

    // Without an action, pressing does nothing.
    const PedalButton bare = PedalButton::momentary("Clear");
    bare.press();
    // With no indicator there is nothing to read, so the button must count as unlit.
    EXPECT_FALSE(bare.isLit());

    auto node = std::make_shared<brellin::UIParamNode>(0.0);
    const PedalButton toggle = PedalButton::toggle("Hold", node);
    EXPECT_EQ(toggle.style, PedalButton::Style::toggle);
    EXPECT_EQ(toggle.node, node);
    // Tests whether a callable is set, without calling it. A toggle carries neither an action nor
    // a changing label, as its press works on the node alone.
    EXPECT_FALSE(toggle.action);
    EXPECT_EQ(toggle.indicator, nullptr);
    EXPECT_FALSE(toggle.dynamicLabel);
}

}  // namespace
}  // namespace fuzzmoor::test
