/*
 * Shows a section's route and lets the user change it. A picker choice is written to the section,
 * and refresh then reads the route back and derives both the picker's index and the lamps from
 * that one value. Changes of the collector's gains lead to the same refresh.
 */
#include "BrellinFuzzmoorUI/Board/StereoRouteControlView.h"

#include "BrellinFuzzmoor/Board/StereoRouteCollector.h"
#include "BrellinFuzzmoor/Board/StereoSplitSection.h"
#include "BrellinFuzzmoorUI/Board/RoutingLamp.h"
#include "BrellinFuzzmoorUI/Board/RoutingRules.h"
#include "BrellinUI/Foundation/SegmentedControl.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace fuzzmoor::ui {

StereoRouteControlView::StereoRouteControlView(std::shared_ptr<StereoSplitSection> section, QWidget* parent)
    : RoutingCard("STEREO ROUTE", routingFill, parent), _section(std::move(section)),
      _picker(new brellin::ui::SegmentedControl(stereoRouteTitles(), this)) {
    _picker->setAccessibleName(QStringLiteral("Route"));
    // The constant is only a floor: a size hint of 260 gives 260, one of 180 gives 220.
    _picker->setMinimumWidth(std::max(pickerMinimumWidth, _picker->sizeHint().width()));
    addRow(_picker);
    const std::vector<RoutingLamp*> lamps = addLampRow({"L", "R", "DRY"});
    _lampLeft = lamps[0];
    _lampRight = lamps[1];
    _lampDry = lamps[2];
    _picker->onSelectionChanged([this](int index) {
        // Tested before the cast to size_t, which would turn -1 into a huge index.
        if (index < 0 || index >= static_cast<int>(allStereoRoutes.size())) return;
        _section->setRoute(allStereoRoutes[static_cast<std::size_t>(index)]);
        // A section without a collector tells nobody: the card shows its own choice.
        refresh();
    });
    // The gains are read only to be told of their changes: the route shown is the section's.
    if (const std::shared_ptr<StereoRouteCollector>& collector = _section->collector())
        for (const auto* node : {&collector->gainStereoNode(), &collector->gainLeftSoloNode(),
                                 &collector->gainRightSoloNode(), &collector->gainBypassNode()})
            _subscriptions.observe(*node, [this](double) { refresh(); });
    // Called once by hand, because without a collector there is no observer that could fill the
    // card.
    refresh();
}

StereoRouteControlView::~StereoRouteControlView() = default;

void StereoRouteControlView::refresh() {
    const StereoRoute route = _section->route();
    _picker->setSelectedIndex(stereoRouteIndex(route));
    const RouteLamps lit = routeLamps(route);
    _lampLeft->setLit(lit.left);
    _lampRight->setLit(lit.right);
    _lampDry->setLit(lit.dry);
}

}  // namespace fuzzmoor::ui
