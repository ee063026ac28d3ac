#pragma once
// "Spring Reverb": one spring tank, its single output the wet signal as it
// stands (no fold, no halving).
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/Reverb/ReverbGraph.h"

namespace fuzzmoor {


class SpringReverbPedal final : public Pedal {
public:
    SpringReverbPedal(int inputBus, int outputBus);

    brellin::UIParam decay{this, "decay", 2.0};
    brellin::UIParam tension{this, "tension", 0.5};
    brellin::UIParam damp{this, "damp", 0.3};

    static constexpr double springWetMix = 1.0;
    static constexpr double preDelay = 0.005;
    static constexpr PedalRange decayRange{0.1, 5.0};

    std::string summary() const override;
    /// "Decay", "Tension", "Damp".
    std::vector<PedalKnob> effectKnobs() const override;
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;
};

}  // namespace fuzzmoor
