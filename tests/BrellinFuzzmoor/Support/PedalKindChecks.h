#pragma once
// What a family's table of kinds checks of each kind the same way: its face
// (name, texts, channel kind, mix), its knobs, switches and selectors against
// the live parameters they move, and those parameters in their saved order
// with their initial values.
//
//   const auto pedal = PedalRegistry::makePedal(row.name);
//   expectKindFace(*pedal, {.name = row.name, .summary = row.summary, .initialMix = 0.5});
//   expectEffectKnobs(*pedal, {{"Rate", "rate", {0.05, 8.0}}});
//   EXPECT_EQ(ownParameters(*pedal), (Values{{"rate", 0.4}}));
//   expectSyncable(*pedal, {{"rate", "Rate", "Rate"}}, TempoSyncableParam::Kind::rate);
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalControls.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinSynth/Engine/Parameters/ParameterMember.h"
#include "BrellinSynth/Engine/Parameters/UIParam.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fuzzmoor::test {

struct KindFace {
    std::string name;
    std::string summary;
    PedalChannelKind channelKind = PedalChannelKind::mono;
    double initialMix = 1.0;
};

/// The display name, the summary (the pedal's and the registry's), the channel
/// kind and initial mix; the Mix knob shown and a face one unit wide.
inline void expectKindFace(const Pedal& pedal, const KindFace& face) {
    EXPECT_EQ(pedal.displayName(), face.name);
    EXPECT_EQ(pedal.summary(), face.summary);
    EXPECT_EQ(PedalRegistry::summary(face.name), face.summary);
    EXPECT_EQ(pedal.channelKind(), face.channelKind);
    EXPECT_EQ(pedal.mix(), face.initialMix);
    EXPECT_TRUE(pedal.showsMixControl());
    EXPECT_EQ(pedal.widthUnits(), 1);
}

/// The node of the pedal's live parameter registered as `name`.
inline std::shared_ptr<brellin::UIParamNode> parameterNode(const Pedal& pedal, const std::string& name) {
    for (const brellin::ParameterMember* member : pedal.parameterMembers())
        if (member->registeredName() == name)
            if (const auto* param = dynamic_cast<const brellin::UIParam*>(member)) return param->node();
    ADD_FAILURE() << "no parameter \"" << name << "\"";
    return nullptr;
}

struct KindKnob {
    std::string label;
    /// The live parameter it moves.
    std::string parameter;
    PedalRange range;
};

/// effectKnobs(): these labels and ranges in this order, each on its parameter's node.
inline void expectEffectKnobs(const Pedal& pedal, const std::vector<KindKnob>& rows) {
    const auto knobs = pedal.effectKnobs();
    ASSERT_EQ(knobs.size(), rows.size());
    for (std::size_t k = 0; k < knobs.size(); ++k) {
        SCOPED_TRACE(rows[k].label);
        EXPECT_EQ(knobs[k].label, rows[k].label);
        EXPECT_EQ(knobs[k].range, rows[k].range);
        EXPECT_EQ(knobs[k].node, parameterNode(pedal, rows[k].parameter));
    }
}

using Values = std::vector<std::pair<std::string, double>>;

/// A switch or a selector: its label, the live parameter it moves, its
/// positions (title, value) in order, and whether a change rebuilds the graph.
struct KindStep {
    std::string label;
    std::string parameter;
    Values positions;
    bool rebuilds = false;
};

namespace kind_detail {
template <class Control>
void expectSteps(const Pedal& pedal, const std::vector<Control>& controls, const std::vector<KindStep>& rows,
                 const auto& positionsOf) {
    ASSERT_EQ(controls.size(), rows.size());
    for (std::size_t s = 0; s < controls.size(); ++s) {
        SCOPED_TRACE(rows[s].label);
        EXPECT_EQ(controls[s].label, rows[s].label);
        EXPECT_EQ(controls[s].node, parameterNode(pedal, rows[s].parameter));
        EXPECT_EQ(controls[s].rebuildsOnChange, rows[s].rebuilds);
        EXPECT_EQ(positionsOf(controls[s]), rows[s].positions);
    }
}
}  // namespace kind_detail

/// effectSwitches(): these, in this order, none of them tempo-dependent.
inline void expectEffectSwitches(const Pedal& pedal, const std::vector<KindStep>& rows) {
    kind_detail::expectSteps(pedal, pedal.effectSwitches(), rows, [](const PedalSwitch& s) {
        EXPECT_FALSE(s.tempoDependent);
        Values options;
        for (const auto& option : s.options) options.emplace_back(option.title, option.value);
        return options;
    });
}

/// effectSelectors(): these, in this order.
inline void expectEffectSelectors(const Pedal& pedal, const std::vector<KindStep>& rows) {
    kind_detail::expectSteps(pedal, pedal.effectSelectors(), rows, [](const PedalSelectorKnob& s) {
        Values stops;
        for (const auto& stop : s.stops) stops.emplace_back(stop.title, stop.value);
        return stops;
    });
}

/// A kind whose controls are knobs, switches and selectors: these, in this
/// order, and no slider, advanced knob, button or tempo-syncable parameter.
inline void expectKnobsSwitchesAndSelectorsOnly(const Pedal& pedal, const std::vector<KindKnob>& knobs,
                                                const std::vector<KindStep>& switches,
                                                const std::vector<KindStep>& selectors) {
    EXPECT_TRUE(pedal.tempoSyncableParams().empty());
    expectEffectKnobs(pedal, knobs);
    expectEffectSwitches(pedal, switches);
    expectEffectSelectors(pedal, selectors);
    EXPECT_TRUE(pedal.effectSliders().empty());
    EXPECT_TRUE(pedal.advancedKnobs().empty());
    EXPECT_TRUE(pedal.effectButtons().empty());
}

/// A parameter that follows the tempo, named by its key and label, on the
/// knob labelled `knob`.
struct KindSync {
    std::string key;
    std::string label;
    std::string knob;
};

/// tempoSyncableParams(): these keys and labels in this order, all of `kind`,
/// each on the node and over the range of the knob it names.
inline void expectSyncable(const Pedal& pedal, const std::vector<KindSync>& rows, TempoSyncableParam::Kind kind) {
    const auto syncable = pedal.tempoSyncableParams();
    const auto knobs = pedal.effectKnobs();
    ASSERT_EQ(syncable.size(), rows.size());
    for (std::size_t s = 0; s < syncable.size(); ++s) {
        SCOPED_TRACE(rows[s].key);
        EXPECT_EQ(syncable[s].key, rows[s].key);
        EXPECT_EQ(syncable[s].label, rows[s].label);
        EXPECT_EQ(syncable[s].kind, kind);
        bool found = false;
        for (const PedalKnob& knob : knobs) {
            if (knob.label != rows[s].knob) continue;
            found = true;
            EXPECT_EQ(syncable[s].node, knob.node);
            EXPECT_EQ(syncable[s].range.lowerBound, knob.range.lower);
            EXPECT_EQ(syncable[s].range.upperBound, knob.range.upper);
        }
        EXPECT_TRUE(found) << "no knob \"" << rows[s].knob << "\"";
    }
}


/// The kind's own live parameters in registration (saved) order with their
/// values, having checked that the shared stage's come first: "mix" at the
/// kind's mix, "bypass" 0 and "level" 1.
inline Values ownParameters(const Pedal& pedal) {
    Values values;
    for (const brellin::ParameterMember* member : pedal.parameterMembers()) {
        const auto* param = dynamic_cast<const brellin::UIParam*>(member);
        EXPECT_NE(param, nullptr) << member->registeredName();
        if (param != nullptr) values.emplace_back(member->registeredName(), param->value());
    }
    if (values.size() < 3) {
        ADD_FAILURE() << "fewer than the stage's three parameters";
        return {};
    }
    EXPECT_EQ(Values(values.begin(), values.begin() + 3),
              (Values{{"mix", pedal.mix()}, {"bypass", 0.0}, {"level", 1.0}}));
    values.erase(values.begin(), values.begin() + 3);
    return values;
}

/// A kind's name as a test name: its letters and digits.
inline std::string kindTestName(const std::string& name) {
    std::string letters;
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c))) letters += c;
    return letters;
}

}  // namespace fuzzmoor::test
