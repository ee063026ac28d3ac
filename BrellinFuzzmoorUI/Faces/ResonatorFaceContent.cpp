/*
 * Builds the resonator's face as one vertical stack inside the kit's content widget. The labels of
 * the pedal's knobs and selectors go to resonatorRows, which answers with optional indices; each
 * index that is present becomes a view made by the kit, is gathered into a row and is added to the
 * stack. The kit's FaceParts is filled alongside the layout, so its rows follow the order in which
 * they are stacked here.
 */
#include "BrellinFuzzmoorUI/Faces/ResonatorFaceContent.h"

#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoorUI/Faces/FaceContentKit.h"
#include "BrellinFuzzmoorUI/Faces/FaceLayout.h"
#include "BrellinFuzzmoorUI/Faces/PedalSelectorKnobView.h"
#include "BrellinFuzzmoorUI/Faces/PedalView.h"
#include "BrellinFuzzmoorUI/Mapping/PedalMappingStrip.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace fuzzmoor::ui {

namespace {

constexpr int rowSpacing = 24;

}  // namespace

void buildResonatorFaceContent(FaceContentKit& kit) {
    Pedal& pedal = kit.pedal();
    FaceParts& parts = kit.parts();
    const std::vector<PedalKnob> knobs = pedal.effectKnobs();
    const std::vector<PedalSelectorKnob> selectors = pedal.effectSelectors();
    // The labels keep the order of the descriptors, because the indices that come back are used
    // directly on knobs and selectors.
    std::vector<std::string> knobLabels;
    for (const PedalKnob& knob : knobs) knobLabels.push_back(knob.label);
    std::vector<std::string> selectorLabels;
    for (const PedalSelectorKnob& selector : selectors) selectorLabels.push_back(selector.label);
    const ResonatorRows chosen = resonatorRows(knobLabels, selectorLabels);

    auto* stack = new QVBoxLayout(kit.content());
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(PedalView::stackSpacing);
    stack->addWidget(kit.namePlate(), 0, Qt::AlignHCenter);
    parts.rows.push_back({parts.namePlate});

    // An index that is absent adds nothing, so a pedal without that control leaves no gap in the
    // row.
    const auto knob = [&](const std::optional<std::size_t>& index, std::vector<QWidget*>& row) {
        if (index) row.push_back(kit.knobView(knobs[*index]));
    };
    const auto selector = [&](const std::optional<std::size_t>& index, std::vector<QWidget*>& row) {
        if (!index) return;
        parts.selectors.push_back(kit.selectorView(selectors[*index]));
        row.push_back(parts.selectors.back());
    };
    // Spaced 24 while that fits the face; a row too full for it is spaced as a full knob row.
    const auto addRow = [&](const std::vector<QWidget*>& row) {
        // An empty row must stop here: an empty layout would still take the stack's spacing, and
        // the gap count below would be -1.
        if (row.empty()) return;
        int width = 0;
        // The hint is held to the control's own limits, as the layout will do. Three controls of
        // 80 need 240 + 2 * 24 = 288, so a content width of 280 gets the tighter spacing.
        for (const QWidget* control : row)
            width += std::clamp(control->sizeHint().width(), control->minimumWidth(), control->maximumWidth());
        const int gaps = static_cast<int>(row.size()) - 1;
        const int spacing = width + rowSpacing * gaps <= kit.contentWidth() ? rowSpacing : fullKnobRowSpacing;
        stack->addLayout(FaceContentKit::centredRow(spacing, Qt::AlignTop, row));
        parts.rows.push_back(row);
    };

    std::vector<QWidget*> tuning;
    selector(chosen.rootSelector, tuning);
    knob(chosen.tuneKnob, tuning);
    knob(chosen.sustainKnob, tuning);
    knob(chosen.toneKnob, tuning);
    addRow(tuning);

    // The kit may answer null, and then the stack has no switch row.
    if (QHBoxLayout* switches = kit.switchRow()) stack->addLayout(switches);

    std::vector<QWidget*> voicing;
    selector(chosen.voicingSelector, voicing);
    knob(chosen.sensitivityKnob, voicing);
    addRow(voicing);

    // The general footswitch row: a lone selector stands beside the footswitch only on a kind without Mix.
    const bool inlineSelector = hasInlineSelector(pedal.showsMixControl(), static_cast<int>(selectors.size()));
    stack->addLayout(kit.footswitchRow(inlineSelector ? &selectors.front() : nullptr));
    stack->addWidget(kit.mappingStrip());
}

}  // namespace fuzzmoor::ui
