/*
 * Stacks the header strip, a thin rule and the board area in one vertical layout, and hands the
 * window's inputs on to the two views. The accessors at the end forward to the board area, so the
 * column keeps no board state of its own.
 */
#include "BrellinFuzzmoorUI/MainWindow/ContentColumn.h"

#include "BrellinFuzzmoorUI/Board/BoardArea.h"

#include <QFrame>
#include <QVBoxLayout>

#include <utility>

namespace fuzzmoor::ui {

namespace {
constexpr int columnSpacing = 12;
}

// The library pointer is dereferenced at once and must not be null. Members are built in
// declaration order, header first; both receive the shared fuzzmoor pointer, while each moved
// input goes to just one of them.
ContentColumn::ContentColumn(Inputs inputs, brellin::ui::Presenter& presenter, QWidget* parent)
    : QWidget(parent),
      _header(new HeaderStrip(inputs.fuzzmoor, *inputs.library, presenter, std::move(inputs.header), this)),
      _area(new BoardArea({.fuzzmoor = inputs.fuzzmoor,
                           .commands = std::move(inputs.commands),
                           .context = std::move(inputs.context),
                           .selectedBoardIndex = std::move(inputs.selectedBoardIndex),
                           .crossfadeSeconds = std::move(inputs.crossfadeSeconds),
                           .onClearBoards = std::move(inputs.onClearBoards),
                           .setDigitShortcut = std::move(inputs.setDigitShortcut),
                           .palette = inputs.palette},
                          this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(columnSpacing);
    column->addWidget(_header, 0, Qt::AlignTop);
    auto* rule = new QFrame(this);
    rule->setFixedHeight(1);
    rule->setStyleSheet("QFrame { background-color: rgba(255, 255, 255, 31); border: none; }");
    column->addWidget(rule);
    // Only the area has a stretch factor, so it takes the spare height. With the spacing on both
    // sides of the rule, it starts 12 + 1 + 12 = 25 pixels below the header.
    column->addWidget(_area, 1);
}

ContentColumn::~ContentColumn() = default;

BoardBarView* ContentColumn::boardBar() const { return _area->boardBar(); }
PedalPaletteView* ContentColumn::palette() const { return _area->palette(); }
BoardFlowView* ContentColumn::flowView() const { return _area->flowView(); }
PedalPaletteView* ContentColumn::takePalette() { return _area->takePalette(); }

}  // namespace fuzzmoor::ui
