#pragma once
// The wah's band-pass swept by the playing level: a follower's envelope,
// scaled by Sensitivity and limited to 0 ... 1, moves the centre
// exponentially from 200 Hz up to the Range control.
#include "BrellinFuzzmoor/Pedals/Pedal.h"

namespace fuzzmoor {

class AutoWahPedal final : public Pedal {
public:
    AutoWahPedal(int inputBus, int outputBus);

    std::string summary() const override;
    std::vector<PedalKnob> effectKnobs() const override;
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;

    brellin::UIParam sensitivity{this, "sensitivity", 2.0};
    /// The filter's Q.
    brellin::UIParam resonance{this, "resonance", 3.0};
    /// Hz, the top of the sweep.
    brellin::UIParam range{this, "range", 2400.0};

    /// Hz, the bottom of the sweep.
    const double freqLo = 200.0;
    /// Follower times, seconds.
    const double attackTime = 0.01;
    const double releaseTime = 0.12;
    /// The scaled envelope's limits.
    const double envFloor = 0.0;
    const double envCeiling = 1.0;
    const PedalRange sensitivityRange{0.0, 4.0};
    const PedalRange resonanceRange{0.5, 8.0};
    const PedalRange rangeRange{500.0, 5000.0};
};

}  // namespace fuzzmoor
