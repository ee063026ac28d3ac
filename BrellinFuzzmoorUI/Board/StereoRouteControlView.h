#pragma once
// The card of a stereo section: "STEREO ROUTE", a picker (at least 220
// wide) of STEREO, L, R and BYP, and the lamps "L", "R" and "DRY" of what the
// route lets through. A choice sets the section's route at once (heard
// within the collector's 0.02 s lag); it adds no undo step, rebuilds nothing
// and saves nothing: the route reaches a saved rig at its next capture. The
// route shown is always the section's. A closed section's card follows the
// collector's four gains whoever writes them; a section still being built
// has no collector, and its card shows the pending route as it was when
// built and after each choice made on it.
#include "BrellinFuzzmoorUI/Board/RoutingCard.h"
#include "BrellinUI/Foundation/ViewSubscriptions.h"

#include <memory>

namespace brellin::ui {
class SegmentedControl;
}

namespace fuzzmoor {
class StereoSplitSection;
}

namespace fuzzmoor::ui {

class StereoRouteControlView final : public RoutingCard {
    Q_OBJECT

public:
    static constexpr int pickerMinimumWidth = 220;

    explicit StereoRouteControlView(std::shared_ptr<StereoSplitSection> section, QWidget* parent = nullptr);
    ~StereoRouteControlView() override;

    const std::shared_ptr<StereoSplitSection>& section() const { return _section; }
    brellin::ui::SegmentedControl* picker() const { return _picker; }
    RoutingLamp* lampLeft() const { return _lampLeft; }
    RoutingLamp* lampRight() const { return _lampRight; }
    RoutingLamp* lampDry() const { return _lampDry; }

private:
    void refresh();

    std::shared_ptr<StereoSplitSection> _section;
    brellin::ui::SegmentedControl* _picker;
    RoutingLamp* _lampLeft;
    RoutingLamp* _lampRight;
    RoutingLamp* _lampDry;
    brellin::ui::ViewSubscriptions _subscriptions;
};

}  // namespace fuzzmoor::ui
