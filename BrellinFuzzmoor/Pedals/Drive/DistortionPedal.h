#pragma once
// A high-pass, a hard-limited tanh at four times the engine rate, a tone
// low-pass and a final clip.
#include "BrellinFuzzmoor/Pedals/Pedal.h"

namespace fuzzmoor {

class DistortionPedal final : public Pedal {
public:
    DistortionPedal(int inputBus, int outputBus);

    std::string summary() const override;
    std::vector<PedalKnob> effectKnobs() const override;
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;

    brellin::UIParam drive{this, "drive", 12.0};
    brellin::UIParam tone{this, "tone", 3000.0};

    const double dcBlockFreq = 80.0;
    const double filterQ = 0.707;
    const double clipLow = -1.0;
    const double clipHigh = 1.0;
    const PedalRange driveRange{1.0, 50.0};
    const PedalRange toneRange{500.0, 6000.0};
};

}  // namespace fuzzmoor
