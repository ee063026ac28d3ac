#include "BrellinFuzzmoorUI/Faces/FaceLayout.h"

#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoorUI/Faces/FaceContent.h"

#include <algorithm>

namespace fuzzmoor::ui {

int faceColumns(int widthUnits) { return widthUnits >= 2 ? 4 : 3; }

int faceWidth(const FaceFacts& facts) {
    if (facts.looper) return std::max(1, facts.widthUnits) * looperUnitWidth;
    const int n = std::max({faceColumns(facts.widthUnits), facts.shownSelectors, facts.switches});
    const int knobs = 2 * facePadding + faceKnobWidth * n + fullKnobRowSpacing * (n - 1);
    if (facts.sliders <= 0) return knobs;
    const int s = facts.sliders;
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
    for (int left = knobCount; left > 0; left -= columns) rows.push_back(std::min(left, columns));
    return rows;
}

int knobRowSpacing(int rowSize, int columns) { return rowSize < columns ? shortKnobRowSpacing : fullKnobRowSpacing; }

}  // namespace fuzzmoor::ui
