/*
 * Two paths lead to refresh: a picker choice, after it has written the splitter's mode, and a
 * change of either enable node. refresh reads the splitter back each time, so the card keeps no
 * copy of the mode or of the lamps' state.
 */
#include "BrellinFuzzmoorUI/Board/SplitterView.h"

#include "BrellinFuzzmoor/Board/Splitter.h"
#include "BrellinFuzzmoorUI/Board/RoutingLamp.h"
#include "BrellinFuzzmoorUI/Board/RoutingRules.h"
#include "BrellinUI/Foundation/SegmentedControl.h"

#include <utility>
#include <vector>

namespace fuzzmoor::ui {

SplitterView::SplitterView(std::shared_ptr<Splitter> splitter, QWidget* parent)
    : RoutingCard("SPLIT", routingFill, parent), _splitter(std::move(splitter)),
      _picker(new brellin::ui::SegmentedControl(splitModeTitles(), this)) {
    _picker->setAccessibleName(QStringLiteral("Mode"));
    addRow(_picker);
    const std::vector<RoutingLamp*> lamps = addLampRow({"A", "B"});
    _lampA = lamps[0];
    _lampB = lamps[1];
    _picker->onSelectionChanged([this](int index) {
        // The index is checked before the cast, so a negative one cannot wrap to a huge position
        // in the table.
        if (index < 0 || index >= static_cast<int>(allSplitModes.size())) return;
        _splitter->setMode(allSplitModes[static_cast<std::size_t>(index)]);
        refresh();
    });
    // The value passed in is ignored, because the mode and the lamps are read together from the
    // splitter.
    _subscriptions.observe(_splitter->branchAEnabledNode(), [this](double) { refresh(); });
    _subscriptions.observe(_splitter->branchBEnabledNode(), [this](double) { refresh(); });
    refresh();
}

SplitterView::~SplitterView() = default;

void SplitterView::refresh() {
    _picker->setSelectedIndex(splitModeIndex(_splitter->mode()));
    const SplitLamps lit = splitLamps(_splitter->branchAEnabled(), _splitter->branchBEnabled());
    _lampA->setLit(lit.a);
    _lampB->setLit(lit.b);
}

}  // namespace fuzzmoor::ui
