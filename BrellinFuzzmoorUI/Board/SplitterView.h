#pragma once
// The card of a parallel section's splitter: "SPLIT", a picker of A, B or
// BOTH, and the lamps "A" and "B" of the branches that play. A choice writes
// the splitter's mode at once (heard within its 0.02 s lag); it adds no undo
// step, rebuilds nothing and saves nothing: the mode reaches a saved rig at
// its next capture. The card follows both enable values whoever writes them
// (a recalled rig, an undo), and shows the mode as the splitter reads it: with
// both values below the threshold that is "A", both lamps dark.
#include "BrellinFuzzmoorUI/Board/RoutingCard.h"
#include "BrellinUI/Foundation/ViewSubscriptions.h"

#include <memory>

namespace brellin::ui {
class SegmentedControl;
}

namespace fuzzmoor {
class Splitter;
}

namespace fuzzmoor::ui {

class SplitterView final : public RoutingCard {
    Q_OBJECT

public:
    explicit SplitterView(std::shared_ptr<Splitter> splitter, QWidget* parent = nullptr);
    ~SplitterView() override;

    const std::shared_ptr<Splitter>& splitter() const { return _splitter; }
    brellin::ui::SegmentedControl* picker() const { return _picker; }
    RoutingLamp* lampA() const { return _lampA; }
    RoutingLamp* lampB() const { return _lampB; }

private:
    void refresh();

    std::shared_ptr<Splitter> _splitter;
    brellin::ui::SegmentedControl* _picker;
    RoutingLamp* _lampA;
    RoutingLamp* _lampB;
    brellin::ui::ViewSubscriptions _subscriptions;
};

}  // namespace fuzzmoor::ui
