/*
 * Makes one knob on each of the merger's two level nodes and hands both to the routing card as a
 * single row.
 */
#include "BrellinFuzzmoorUI/BoardComponents/MergerView.h"

#include "BrellinFuzzmoor/Board/Merger.h"
#include "BrellinFuzzmoorUI/BoardComponents/ComponentText.h"
#include "BrellinUI/ParameterKnob.h"

#include <QHBoxLayout>

#include <utility>

namespace fuzzmoor::ui {

// `merger` must not be null. The knobs read `_merger`, since the parameter is already moved from,
// so `_merger` must stay declared before them.
MergerView::MergerView(std::shared_ptr<Merger> merger, QWidget* parent)
    : RoutingCard("MIX", mergerFill, parent), _merger(std::move(merger)),
      _knobA(whiteKnob("A", _merger->levelANode(), {0.0, maximumLevel}, this)),
      _knobB(whiteKnob("B", _merger->levelBNode(), {0.0, maximumLevel}, this)) {
    auto* row = new QHBoxLayout;
    row->setSpacing(knobSpacing);
    row->addWidget(_knobA, 0, Qt::AlignVCenter);
    row->addWidget(_knobB, 0, Qt::AlignVCenter);
    addRow(row);
}

MergerView::~MergerView() = default;

}  // namespace fuzzmoor::ui
