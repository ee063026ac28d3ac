#pragma once
// The seed board's pedal: a normalised soft clip at twice the engine rate,
// then a tone low-pass.
#include "BrellinFuzzmoor/Pedals/Pedal.h"

namespace fuzzmoor {

class OverdrivePedal final : public Pedal {
public:
    OverdrivePedal(int inputBus, int outputBus);

    std::string summary() const override;
    std::vector<PedalKnob> effectKnobs() const override;
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;

    brellin::UIParam drive{this, "drive", 4.0};
    brellin::UIParam tone{this, "tone", 4000.0};

    const double toneQ = 0.707;
    const PedalRange driveRange{1.0, 20.0};
    const PedalRange toneRange{200.0, 8000.0};
};

}  // namespace fuzzmoor
