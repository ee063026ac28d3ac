/*
 * Turns plain facts about a pedal, namely counts and labels, into pixel widths, row sizes and
 * index lists for the code that builds faces. faceFactsOf reads a pedal's lists into FaceFacts,
 * and faceWidth works from those facts alone. The looper and resonator functions match labels
 * exactly and answer with indices into the lists they were given. No state is kept between calls,
 * so an answer is out of date once the pedal's lists change.
 */
#include "BrellinFuzzmoorUI/Faces/FaceLayout.h"

#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoorUI/Faces/FaceContent.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace fuzzmoor::ui {

int faceColumns(int widthUnits) { return widthUnits >= 2 ? 4 : 3; }

int faceWidth(const FaceFacts& facts) {
    // A looper's width depends on its units alone, with at least one counted, so 0 units still
    // gives 220.
    if (facts.looper) return std::max(1, facts.widthUnits) * looperUnitWidth;
    // The widest row decides: with 3 columns and no sliders the face is 28 + 204 + 20 = 252 wide.
    const int n = std::max({faceColumns(facts.widthUnits), facts.shownSelectors, facts.switches});
    const int knobs = 2 * facePadding + faceKnobWidth * n + fullKnobRowSpacing * (n - 1);
    if (facts.sliders <= 0) return knobs;
    const int s = facts.sliders;
    // Ten sliders need 28 + 280 + 36 = 344, which widens a 252 face; four need 152 and change
    // nothing.
    const int sliders = 2 * facePadding + 28 * s + 4 * (s - 1);
    return std::max(knobs, sliders);
}

bool hasInlineSelector(bool showsMixControl, int selectorCount) { return !showsMixControl && selectorCount == 1; }

FaceFacts faceFactsOf(const Pedal& pedal) {
    const int selectors = static_cast<int>(pedal.effectSelectors().size());
    return FaceFacts{
        .widthUnits = pedal.widthUnits(),
        .shownSelectors = hasInlineSelector(pedal.showsMixControl(), selectors) ? 0 : selectors,
        .switches = static_cast<int>(pedal.effectSwitches().size()),
        .sliders = static_cast<int>(pedal.effectSliders().size()),
        .looper = faceContentOf(pedal) == FaceContent::looper,
    };
}

std::vector<int> knobRowSizes(int knobCount, int columns) {
    std::vector<int> rows;
    if (columns <= 0) return rows;
    // 7 knobs in 3 columns give 3, 3, 1; no knobs give no rows.
    for (int left = knobCount; left > 0; left -= columns) rows.push_back(std::min(left, columns));
    return rows;
}

int knobRowSpacing(int rowSize, int columns) { return rowSize < columns ? shortKnobRowSpacing : fullKnobRowSpacing; }

namespace {

/// The first entry of `labels` that is exactly `label`.
std::optional<std::size_t> firstLabelled(const std::vector<std::string>& labels, std::string_view label) {
    const auto found = std::find(labels.begin(), labels.end(), label);
    if (found == labels.end()) return std::nullopt;
    return static_cast<std::size_t>(found - labels.begin());
}

}  // namespace

std::vector<std::size_t> looperGridOrder(const std::vector<std::string>& labels) {
    constexpr std::array<std::string_view, 4> transport{"Loop", "Reverse", "Stop", "Cue Stop"};
    std::vector<std::size_t> order;
    // Labels "Stop", "Loop", "Undo", "Loop" give 1, 0, then 2 from the second loop; index 3 is
    // dropped.
    for (const std::string_view label : transport)
        if (const auto first = firstLabelled(labels, label)) order.push_back(*first);
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (std::find(transport.begin(), transport.end(), labels[i]) == transport.end()) order.push_back(i);
    return order;
}

LooperButtonPlan looperButtonPlan(const std::vector<std::string>& labels) {
    if (labels.empty()) return {};
    // Cutting from the end keeps the grid's indices valid in the full list.
    const std::vector<std::string> gridLabels(labels.begin(), labels.end() - 1);
    return {labels.size() - 1, looperGridOrder(gridLabels)};
}

ResonatorRows resonatorRows(const std::vector<std::string>& knobLabels, const std::vector<std::string>& selectorLabels) {
    ResonatorRows rows;
    rows.rootSelector = firstLabelled(selectorLabels, "Root");
    if (!rows.rootSelector) rows.tuneKnob = firstLabelled(knobLabels, "Tune");
    rows.sustainKnob = firstLabelled(knobLabels, "Sustain");
    rows.toneKnob = firstLabelled(knobLabels, "Tone");
    rows.voicingSelector = firstLabelled(selectorLabels, "Voicing");
    rows.sensitivityKnob = firstLabelled(knobLabels, "Sensitivity");
    return rows;
}

}  // namespace fuzzmoor::ui
