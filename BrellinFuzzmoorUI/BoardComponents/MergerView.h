#pragma once
// The card of a merger that mixes two branches back into one: "MIX" over the
// knobs "A" and "B" of its two levels (0 to 2, 1 is unity), on the routing
// card filled a darker grey. A turn writes the level's node at once (the
// merger hears it unsmoothed); it adds no undo step and saves nothing: the
// level reaches a saved rig at its next capture. The knobs follow the levels
// whoever writes them.
#include "BrellinFuzzmoorUI/Board/RoutingCard.h"

#include <memory>

namespace brellin::ui {
class ParameterKnob;
}

namespace fuzzmoor {
class Merger;
}

namespace fuzzmoor::ui {

class MergerView final : public RoutingCard {
    Q_OBJECT

public:
    static constexpr CardFill mergerFill{0.22, 0.22, 0.26};
    static constexpr int knobSpacing = 12;
    static constexpr double maximumLevel = 2.0;

    explicit MergerView(std::shared_ptr<Merger> merger, QWidget* parent = nullptr);
    ~MergerView() override;

    const std::shared_ptr<Merger>& merger() const { return _merger; }
    brellin::ui::ParameterKnob* knobA() const { return _knobA; }
    brellin::ui::ParameterKnob* knobB() const { return _knobB; }

private:
    std::shared_ptr<Merger> _merger;
    brellin::ui::ParameterKnob* _knobA;
    brellin::ui::ParameterKnob* _knobB;
};

}  // namespace fuzzmoor::ui
