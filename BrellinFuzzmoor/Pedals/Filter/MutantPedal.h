#pragma once
// An envelope filter that opens with the pick: low-, band- or high-pass,
// sweeping up or down over a low or a high range, each switchable while it
// plays. The switches never rebuild the graph: one envelope filter runs per
// response and direction, all six on the same input all the time, and two
// levels of selectors pick the one heard, so a switch lands on a filter that
// has been following the playing all along.
#include "BrellinFuzzmoor/Pedals/Pedal.h"

namespace fuzzmoor {

class MutantPedal final : public Pedal {
public:
    MutantPedal(int inputBus, int outputBus);

    std::string summary() const override;
    std::vector<PedalKnob> effectKnobs() const override;
    std::vector<PedalKnob> advancedKnobs() const override;
    std::vector<PedalSwitch> effectSwitches() const override;
    int widthUnits() const override { return 2; }
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;

    /// 0 low-pass, 1 band-pass, 2 high-pass.
    brellin::UIParam mode{this, "mode", 1.0};
    /// 0 down, 1 up.
    brellin::UIParam direction{this, "direction", 1.0};
    brellin::UIParam sensitivity{this, "sensitivity", 1.5};
    /// The filter's Q.
    brellin::UIParam resonance{this, "resonance", 4.0};
    /// 0 low, 1 high.
    brellin::UIParam range{this, "range", 0.0};
    /// The top of the sweep over its bottom.
    brellin::UIParam sweep{this, "sweep", 20.0};
    /// Follower times, seconds.
    brellin::UIParam attack{this, "attack", 0.008};
    brellin::UIParam release{this, "release", 0.14};

    /// Hz, the bottom of the sweep for each range.
    const double rangeLowBaseFreq = 120.0;
    const double rangeHighBaseFreq = 380.0;
    /// Added to a switch value before a selector truncates it, so it rounds.
    const double selectRoundingBias = 0.5;
    const double modeLowpassValue = 0.0;
    const double modeBandpassValue = 1.0;
    const double modeHighpassValue = 2.0;
    const double directionDownValue = 0.0;
    const double directionUpValue = 1.0;
    const double rangeLowValue = 0.0;
    const double rangeHighValue = 1.0;
    const PedalRange sensitivityRange{0.0, 4.0};
    const PedalRange resonanceRange{1.0, 12.0};
    const PedalRange sweepRange{1.0, 50.0};
    const PedalRange attackRange{0.001, 0.08};
    const PedalRange releaseRange{0.02, 0.6};
};

}  // namespace fuzzmoor
