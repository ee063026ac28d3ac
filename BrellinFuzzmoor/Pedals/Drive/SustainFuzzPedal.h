#pragma once
// Two soft clips on one drive, a mid scoop, a tone low-pass and a trim.
#include "BrellinFuzzmoor/Pedals/Pedal.h"

namespace fuzzmoor {

class SustainFuzzPedal final : public Pedal {
public:
    SustainFuzzPedal(int inputBus, int outputBus);

    std::string summary() const override;
    std::vector<PedalKnob> effectKnobs() const override;
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;

    brellin::UIParam sustain{this, "sustain", 6.0};
    brellin::UIParam tone{this, "tone", 2500.0};
    brellin::UIParam scoop{this, "scoop", 8.0};

    const int oversampleFactor = 2;
    const double scoopFreq = 750.0;
    const double scoopQ = 0.9;
    const double toneQ = 0.707;
    const double outputTrim = 0.6;
    const PedalRange sustainRange{1.0, 30.0};
    const PedalRange toneRange{800.0, 6000.0};
    const PedalRange scoopRange{0.0, 18.0};
};

}  // namespace fuzzmoor
