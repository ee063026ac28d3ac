#pragma once
// A volume pedal: the input times the Position control, smoothed so that a
// sweep from silence to unity gain never clicks.
#include "BrellinFuzzmoor/Pedals/Pedal.h"

namespace fuzzmoor {

class VolumePedal final : public Pedal {
public:
    VolumePedal(int inputBus, int outputBus);

    std::string summary() const override;
    std::vector<PedalKnob> effectKnobs() const override;
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;

    /// The gain.
    brellin::UIParam position{this, "position", 1.0};

    /// Seconds for a Position step to settle within 60 dB.
    const double smoothingTime = 0.02;
    const PedalRange positionRange{0.0, 1.0};
};

}  // namespace fuzzmoor
