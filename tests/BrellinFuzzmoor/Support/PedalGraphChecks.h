#pragma once
// A pedal's controls found by their labels, and its wet graph checked on the
// generator harness the way every kind's graph must behave:
//
//   setControl(*pedal, "Mic Offset", 0.37);
//   settleControls(h, *pedal);                 // the graph starts from those values
//   expectWetGraphSplitsAnywhereAndPullsWithoutAllocating([](GeneratorHarness& h) { ... }, 512);
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/GeneratorHarness.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace fuzzmoor::test {

/// The node of the knob, switch, slider, selector or advanced knob labelled `label`.
inline std::shared_ptr<brellin::UIParamNode> controlNode(const Pedal& pedal, const std::string& label) {
    for (const auto& knob : pedal.effectKnobs())
        if (knob.label == label) return knob.node;
    for (const auto& control : pedal.effectSwitches())
        if (control.label == label) return control.node;
    for (const auto& slider : pedal.effectSliders())
        if (slider.label == label) return slider.node;
    for (const auto& selector : pedal.effectSelectors())
        if (selector.label == label) return selector.node;
    for (const auto& knob : pedal.advancedKnobs())
        if (knob.label == label) return knob.node;
    ADD_FAILURE() << "no control \"" << label << "\"";
    return nullptr;
}

inline void setControl(const Pedal& pedal, const std::string& label, double value) {
    if (auto node = controlNode(pedal, label)) node->update(value);
}

/// Every control node of the pedal.
inline std::vector<std::shared_ptr<brellin::UIParamNode>> controlNodes(const Pedal& pedal) {
    std::vector<std::shared_ptr<brellin::UIParamNode>> nodes;
    for (const auto& knob : pedal.effectKnobs()) nodes.push_back(knob.node);
    for (const auto& control : pedal.effectSwitches()) nodes.push_back(control.node);
    for (const auto& slider : pedal.effectSliders()) nodes.push_back(slider.node);
    for (const auto& selector : pedal.effectSelectors()) nodes.push_back(selector.node);
    for (const auto& knob : pedal.advancedKnobs()) nodes.push_back(knob.node);
    return nodes;
}

/// A node ramps from where it stood over the segment after a write; one
/// segment of each first lets a graph start from the values the test set.
inline void settleControls(GeneratorHarness& h, const Pedal& pedal) {
    for (const auto& node : controlNodes(pedal)) (void)h.pull(node, GeneratorHarness::Segment{.length = h.blockSize()});
}

/// `build(h)` makes a pedal and returns {pedal, its wet graph}. The graph
/// gives the same samples over three blocks pulled whole or cut at 1 and 300,
/// and four rounds of varied segments pull it without allocating, freeing,
/// locking or waiting.
template <class Build>
void expectWetGraphSplitsAnywhereAndPullsWithoutAllocating(const Build& build, int block) {
    const auto record = [&](std::initializer_list<int> cuts) {
        GeneratorHarness h;
        auto [pedal, wet] = build(h);
        std::vector<double> out;
        for (int b = 0; b < 3; ++b)
            for (const auto& pulled : h.pull(wet, GeneratorHarness::splitBlock(block, cuts)))
                out.insert(out.end(), pulled.channel(0).begin(), pulled.channel(0).end());
        return out;
    };
    EXPECT_EQ(record({1, 300}), record({}));

    GeneratorHarness h;
    auto [pedal, wet] = build(h);
    const auto segments = GeneratorHarness::variedSegments();
    const std::vector<std::shared_ptr<brellin::Generator>> roots = {wet.generator()};
    AllocationGuard guard;
    for (int round = 0; round < 4; ++round) h.pullRoots(roots, segments);
}

}  // namespace fuzzmoor::test
