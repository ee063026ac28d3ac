#pragma once
// Hard-driven tanh at twice the engine rate, trimmed, then a tone low-pass.
#include "BrellinFuzzmoor/Pedals/Pedal.h"

namespace fuzzmoor {

class FuzzPedal final : public Pedal {
public:
    FuzzPedal(int inputBus, int outputBus);

    std::string summary() const override;
    std::vector<PedalKnob> effectKnobs() const override;
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;

    brellin::UIParam fuzz{this, "fuzz", 20.0};
    brellin::UIParam tone{this, "tone", 3500.0};

    const double toneQ = 0.707;
    const double outputTrim = 0.6;
    const PedalRange fuzzRange{1.0, 60.0};
    const PedalRange toneRange{200.0, 8000.0};
};

}  // namespace fuzzmoor
