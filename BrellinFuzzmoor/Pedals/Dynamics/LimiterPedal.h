#pragma once
// A boost in front of a brick-wall look-ahead limiter.
#include "BrellinFuzzmoor/Pedals/Pedal.h"

namespace fuzzmoor {

class LimiterPedal final : public Pedal {
public:
    LimiterPedal(int inputBus, int outputBus);

    std::string summary() const override;
    std::vector<PedalKnob> effectKnobs() const override;
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;

    /// Linear gain before the limiter.
    brellin::UIParam boost{this, "boost", 1.0};
    /// The peak the output never exceeds, linear.
    brellin::UIParam ceiling{this, "ceiling", 0.95};
    /// Seconds for the gain to recover.
    brellin::UIParam release{this, "release", 0.05};

    const double lookAheadTime = 0.005;
    const PedalRange boostRange{1.0, 12.0};
    const PedalRange ceilingRange{0.1, 1.0};
    const PedalRange releaseRange{0.01, 0.5};
};

}  // namespace fuzzmoor
