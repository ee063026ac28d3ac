/*
 * Builds a looper's face inside the kit's content: name plate, three columns, then the mapping
 * strip. The kit makes the controls, while this code arranges them and records them in the kit's
 * parts. The knob column is built first because its measured width decides how much is left for
 * the button grid, and so how wide each button may be. The columns join the layout only at the
 * end, in their order from left to right.
 */
#include "BrellinFuzzmoorUI/Faces/LooperFaceContent.h"

#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoorUI/Faces/FaceContentKit.h"
#include "BrellinFuzzmoorUI/Faces/FaceLayout.h"
#include "BrellinFuzzmoorUI/Faces/FootswitchButton.h"
#include "BrellinFuzzmoorUI/Faces/LooperTimelineView.h"
#include "BrellinFuzzmoorUI/Mapping/PedalMappingStrip.h"
#include "BrellinFuzzmoorUI/Faces/PedalButtonView.h"
#include "BrellinFuzzmoorUI/Faces/PedalView.h"
#include "BrellinUI/ParameterKnob.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace fuzzmoor::ui {

namespace {

constexpr int gridRowSpacing = 10;
constexpr int gridColumnSpacing = 24;
constexpr int knobRowsSpacing = 10;
constexpr int knobPairSpacing = 24;

/// A button of the face in a column `width` wide: the footswitch form
/// takes the column (its caption changes with the looper and must not move
/// its neighbours); a push button keeps its own size within it.
void fitButton(PedalButtonView& view, int width) {
    // With a 106-pixel column, a push button that asks for 80 stays at 80 and one that asks for
    // 150 is cut to 106.
    view.setFixedWidth(view.form() == PedalButtonForm::footswitch ? width : std::min(width, view.sizeHint().width()));
}

}  // namespace

void buildLooperFaceContent(FaceContentKit& kit, std::shared_ptr<LooperTimelineSource> timeline) {
    Pedal& pedal = kit.pedal();
    QWidget* content = kit.content();
    FaceParts& parts = kit.parts();

    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(PedalView::stackSpacing);
    stack->addWidget(kit.namePlate(), 0, Qt::AlignHCenter);
    // Rows are recorded in the order they are built, so the knob rows come before the timeline
    // although it stands to their left.
    parts.rows.push_back({parts.namePlate});

    auto* columns = new QHBoxLayout();
    columns->setSpacing(looperColumnSpacing);

    // ---- The knob column, first: its natural width decides the grid's.
    auto* knobColumn = new QVBoxLayout();
    knobColumn->setSpacing(PedalView::stackSpacing);
    const std::vector<PedalKnob> kindKnobs = pedal.effectKnobs();
    if (!kindKnobs.empty()) {
        auto* knobRows = new QVBoxLayout();
        knobRows->setSpacing(knobRowsSpacing);
        // Runs on across the rows, so each row takes up the knobs where the one before stopped;
        // five knobs make rows of 2, 2 and 1.
        std::size_t next = 0;
        for (const int size : knobRowSizes(static_cast<int>(kindKnobs.size()), looperKnobColumns)) {
            std::vector<QWidget*> row;
            for (int i = 0; i < size; ++i, ++next) row.push_back(kit.knobView(kindKnobs[next], false));
            knobRows->addLayout(FaceContentKit::centredRow(knobPairSpacing, Qt::AlignVCenter, row));
            parts.rows.push_back(row);
        }
        knobColumn->addLayout(knobRows);
    }
    // Level, the lamp over the footswitch, and an empty part: three equal
    // parts as wide as the widest of them.
    {
        const std::vector<PedalKnob> faceKnobs = pedal.knobs();
        auto* row = new QGridLayout();
        row->setSpacing(0);
        std::vector<QWidget*> controls;
        if (!faceKnobs.empty()) {
            // Level is taken by position, as the last entry of knobs(); a change to the order of
            // that list would put another knob here.
            parts.level = kit.plainKnob(faceKnobs.back());
            row->addWidget(parts.level, 0, 0, Qt::AlignCenter);
            controls.push_back(parts.level);
        }
        row->addLayout(kit.bypassColumn(), 0, 1, Qt::AlignCenter);
        // Read only after the bypassColumn() call above, as the footswitch is listed among the
        // parts.
        controls.push_back(parts.footswitch);
        // 68 with a Level knob and 44 without one, so the footswitch fits its part either way.
        const int part = std::max(faceKnobs.empty() ? 0 : faceKnobWidth, FootswitchButton::diameter);
        // The third column stays empty but gets the same minimum and stretch, which keeps the
        // footswitch in the middle.
        for (int column = 0; column < 3; ++column) {
            row->setColumnMinimumWidth(column, part);
            row->setColumnStretch(column, 1);
        }
        knobColumn->addLayout(row);
        parts.rows.push_back(controls);
    }
    // Measured only now, with all knob rows and the Level row in place; a row added later would
    // make the grid's share too large.
    const int knobColumnWidth = knobColumn->sizeHint().width();

    // ---- The timeline column: the timeline, the switches, the last button.
    auto* timelineColumn = new QWidget(content);
    timelineColumn->setFixedWidth(looperTimelineColumnWidth);
    parts.timelineColumn = timelineColumn;
    auto* timelineStack = new QVBoxLayout(timelineColumn);
    timelineStack->setContentsMargins(0, 0, 0, 0);
    timelineStack->setSpacing(PedalView::stackSpacing);
    parts.timeline = new LooperTimelineView(std::move(timeline), timelineColumn);
    // The height follows from the fixed column width, so the timeline does not change size with
    // the rest of the face.
    parts.timeline->setFixedSize(looperTimelineColumnWidth, parts.timeline->heightForWidth(looperTimelineColumnWidth));
    timelineStack->addWidget(parts.timeline, 0, Qt::AlignHCenter);
    parts.rows.push_back({parts.timeline});
    // The kit makes its parts in the content; the column's layout takes them over.
    if (QHBoxLayout* switches = kit.switchRow()) timelineStack->addLayout(switches);

    // ---- The buttons: the last under the timeline, the others in the grid.
    const std::vector<PedalButton> buttons = pedal.effectTransportButtons();
    std::vector<std::string> labels;
    for (const PedalButton& button : buttons) labels.push_back(button.label);
    const LooperButtonPlan plan = looperButtonPlan(labels);
    // The content must already have its final width when this runs. With 632 and a knob column of
    // 160, the grid gets 632 - 200 - 160 - 36 = 236.
    const int gridWidth = content->width() - looperTimelineColumnWidth - knobColumnWidth - 2 * looperColumnSpacing;
    // One gap between two columns: (236 - 24) / 2 = 106 for each button.
    const int buttonColumn = (gridWidth - gridColumnSpacing * (looperGridColumns - 1)) / looperGridColumns;
    // Empty when the pedal has no buttons; the grid is then empty as well.
    if (plan.underTimeline) {
        PedalButtonView* last = kit.buttonView(buttons[*plan.underTimeline]);
        // Held to the grid's button width too, so the last button is no wider than the others may
        // be.
        fitButton(*last, std::min(buttonColumn, looperTimelineColumnWidth));
        parts.buttons.push_back(last);
        timelineStack->addLayout(FaceContentKit::centredRow(0, Qt::AlignVCenter, {last}));
        parts.rows.push_back({last});
    }
    // Takes up spare height below, so the timeline and its buttons stay together at the top.
    timelineStack->addStretch(1);

    auto* grid = new QVBoxLayout();
    grid->setSpacing(gridRowSpacing);
    for (std::size_t first = 0; first < plan.grid.size(); first += looperGridColumns) {
        std::vector<QWidget*> row;
        // The end is capped at the list's size, so an odd last button gets a row of its own.
        for (std::size_t i = first; i < std::min(plan.grid.size(), first + looperGridColumns); ++i) {
            PedalButtonView* view = kit.buttonView(buttons[plan.grid[i]]);
            fitButton(*view, buttonColumn);
            parts.buttons.push_back(view);
            row.push_back(view);
        }
        grid->addLayout(FaceContentKit::centredRow(gridColumnSpacing, Qt::AlignTop, row));
        parts.rows.push_back(row);
    }
    grid->addStretch(1);

    columns->addWidget(timelineColumn, 0, Qt::AlignTop);
    columns->addLayout(knobColumn, 0);
    // The only column with stretch, so width left over goes to the grid.
    columns->addLayout(grid, 1);
    stack->addLayout(columns);

    stack->addWidget(kit.mappingStrip());
}

}  // namespace fuzzmoor::ui
