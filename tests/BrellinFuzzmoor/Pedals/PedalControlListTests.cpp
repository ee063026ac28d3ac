// The control lists a pedal derives from its kind's: the face knobs, the
// MIDI-mappable list whose positions stored bindings count on, and the values
// that decide whether a graph must be rebuilt.
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinSynth/Engine/Parameters/UIParam.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "tests/BrellinFuzzmoor/Support/TestPedalKinds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

// Works for any descriptor with a label, which lets knobs and mappable controls be compared by the
// same means.
template <class Control>
std::vector<std::string> labelsOf(const std::vector<Control>& controls) {
    std::vector<std::string> labels;
    for (const Control& c : controls) labels.push_back(c.label);
    return labels;
}

TEST(PedalControlListTest, MappableControlsAreKnobsMixLevelSlidersThenAdvancedKnobs) {
    ControlsTestPedal pedal;
    const std::vector<PedalControl> controls = pedal.ccMappableControls();
    // Has to be an ASSERT: it also fixes the length at six, which keeps the indexing into the
    // nodes and ranges below within bounds.
    ASSERT_EQ(labelsOf(controls), (std::vector<std::string>{"Drive", "Tone", "Mix", "Level", "Presence", "Trim"}));
    const std::vector<std::shared_ptr<brellin::UIParamNode>> nodes = {
        pedal.drive.node(), pedal.tone.node(), pedal.mixNode(), pedal.levelNode(), pedal.presence.node(),
        pedal.trim.node()};
    const std::vector<PedalRange> ranges = {{0.0, 2.0}, {0.0, 1.0}, {0.0, 1.0}, {0.0, 1.0}, {-1.0, 1.0}, {0.0, 2.0}};
    for (std::size_t i = 0; i < controls.size(); ++i) {
        // Compares pointers, not values: the entry must share the very node of the pedal's
        // parameter, or a mapped controller would move something the pedal doesn't read.
        EXPECT_EQ(controls[i].node, nodes[i]) << "position " << i;
        EXPECT_EQ(controls[i].range, ranges[i]) << "position " << i;
    }
    // The face shows the kind's knobs followed by mix and level; the later entries, Presence and
    // Trim, are reachable only through the mappable list.
    EXPECT_EQ(labelsOf(pedal.knobs()), (std::vector<std::string>{"Drive", "Tone", "Mix", "Level"}));
}

// The single look-up a control change makes must agree with the whole list,
// for kinds with and without their own knobs, sliders and advanced knobs.
TEST(PedalControlListTest, OneMappableControlByPositionIsThatEntryOfTheListAndNoneOutsideIt) {
    std::vector<std::shared_ptr<Pedal>> pedals;
    for (const TestPedalKind& kind : testPedalKinds()) pedals.push_back(kind.make());
    pedals.push_back(std::make_shared<StandInTestPedal>("Stand-in"));
    for (const auto& pedal : pedals) {
        SCOPED_TRACE(pedal->displayName());
        const std::vector<PedalControl> controls = pedal->ccMappableControls();
        const auto count = static_cast<std::int64_t>(controls.size());
        for (std::int64_t i = 0; i < count; ++i) {
            const std::optional<PedalControl> one = pedal->ccMappableControl(i);
            ASSERT_TRUE(one.has_value()) << i;
            EXPECT_EQ(one->label, controls[std::size_t(i)].label) << i;
            EXPECT_EQ(one->node, controls[std::size_t(i)].node) << i;
            EXPECT_EQ(one->range, controls[std::size_t(i)].range) << i;
        }
        // Probes just below the first position, just past the last, and further out. With six
        // controls, positions 0 to 5 exist and -1, 6 and 11 must give nothing. The index is
        // signed, so a negative one arrives as it is and doesn't wrap to a huge number.
        for (const std::int64_t outside : {std::int64_t{-1}, count, count + 5})
            EXPECT_FALSE(pedal->ccMappableControl(outside).has_value()) << outside;
    }
}

TEST(PedalControlListTest, AKindWithoutKnobsShowsMixAndLevelAndSwitchesSelectorsAndButtonsAreNeverMappable) {
    IdentityTestPedal plain;
    EXPECT_EQ(labelsOf(plain.knobs()), (std::vector<std::string>{"Mix", "Level"}));
    EXPECT_EQ(labelsOf(plain.ccMappableControls()), (std::vector<std::string>{"Mix", "Level"}));

    RebuildTestPedal switched;
    // These three checks give the last one its meaning: the pedal does have a switch, a selector
    // and a button, so their absence from the mappable list is not merely because there are none.
    ASSERT_FALSE(switched.effectSwitches().empty());
    ASSERT_FALSE(switched.effectSelectors().empty());
    ASSERT_FALSE(switched.effectButtons().empty());
    EXPECT_EQ(labelsOf(switched.ccMappableControls()), (std::vector<std::string>{"Mix", "Level"}));
}

TEST(PedalControlListTest, EveryDescriptorNodeIsANodeOfOneOfThePedalsOwnParameters) {
    for (const TestPedalKind& kind : testPedalKinds()) {
        const std::shared_ptr<Pedal> pedal = kind.make();
        // Raw pointers are enough as identities here, since the pedal stays alive for the whole
        // pass. Members that are not a UIParam fail the cast and are skipped.
        std::set<const brellin::UIParamNode*> own;
        for (const brellin::ParameterMember* member : pedal->parameterMembers())
            if (const auto* param = dynamic_cast<const brellin::UIParam*>(member)) own.insert(param->node().get());

        // Gathers nodes from each descriptor list. Knobs may repeat entries of the mappable list,
        // which does no harm: a repeated node is just looked up twice.
        std::vector<std::shared_ptr<brellin::UIParamNode>> described;
        for (const PedalControl& c : pedal->ccMappableControls()) described.push_back(c.node);
        for (const PedalKnob& c : pedal->knobs()) described.push_back(c.node);
        for (const PedalSwitch& c : pedal->effectSwitches()) described.push_back(c.node);
        for (const PedalSelectorKnob& c : pedal->effectSelectors()) described.push_back(c.node);
        for (const auto& buttons : {pedal->effectButtons(), pedal->effectTransportButtons()})
            for (const PedalButton& b : buttons) {
                // Either pointer may be null by design: a momentary button has no node, and a
                // toggle has no indicator. They are filtered here so that the null check below
                // concerns only nodes that must exist.
                if (b.node) described.push_back(b.node);
                if (b.indicator) described.push_back(b.indicator);
            }
        for (const auto& node : described) {
            ASSERT_NE(node, nullptr) << kind.name;
            EXPECT_TRUE(own.contains(node.get())) << kind.name << ": a descriptor points at a foreign node";
        }
    }
}

// The order is part of the result: stages, a selector, comes before voicing, a switch. Two lists
// can then be compared entry by entry to see whether the topology changed.
TEST(PedalControlListTest, RebuildValuesAreRebuildSelectorsThenRebuildSwitchesWithNonFiniteReadAsZero) {
    RebuildTestPedal pedal;
    // Defaults: stages 2, voicing 1; the plain "Bright" switch is left out.
    EXPECT_EQ(pedal.rebuildTopologyValues(), (std::vector<double>{2.0, 1.0}));
    pedal.stages.set(3.0);
    pedal.voicing.set(0.0);
    // Changes a switch that doesn't rebuild, in the same step as the other two; the list must
    // still hold only two values.
    pedal.bright.set(1.0);
    EXPECT_EQ(pedal.rebuildTopologyValues(), (std::vector<double>{3.0, 0.0}));
    // NaN is unequal even to itself, so a list holding one would differ from its own copy on every
    // comparison. Reading it as zero keeps the comparison stable.
    pedal.stages.set(std::numeric_limits<double>::quiet_NaN());
    pedal.voicing.set(-std::numeric_limits<double>::infinity());
    EXPECT_EQ(pedal.rebuildTopologyValues(), (std::vector<double>{0.0, 0.0}));
    // Stages still holds NaN from above, so both entries must again read as zero, this time with
    // positive infinity in the second.
    pedal.voicing.set(std::numeric_limits<double>::infinity());
    EXPECT_EQ(pedal.rebuildTopologyValues(), (std::vector<double>{0.0, 0.0}));

    // Kinds without rebuilding controls give an empty list, so nothing they change can differ
    // between two readings.
    EXPECT_TRUE(IdentityTestPedal().rebuildTopologyValues().empty());
    EXPECT_TRUE(ControlsTestPedal().rebuildTopologyValues().empty());
}

}  // namespace
}  // namespace fuzzmoor::test
