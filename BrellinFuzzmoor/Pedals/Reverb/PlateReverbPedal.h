#pragma once
// "Plate Reverb": the modulated figure-eight plate, its two sides folded to
// the one wet signal.
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/Reverb/ReverbGraph.h"

namespace fuzzmoor {


class PlateReverbPedal final : public Pedal {
public:
    PlateReverbPedal(int inputBus, int outputBus);

    brellin::UIParam decay{this, "decay", 0.7};
    brellin::UIParam tone{this, "tone", 0.9};
    brellin::UIParam damp{this, "damp", 0.2};
    brellin::UIParam mod{this, "mod", 0.5};

    static constexpr double plateWetMix = 1.0;
    static constexpr double modRate = 1.0;
    static constexpr PedalRange decayRange{0.0, 0.9};

    std::string summary() const override;
    /// "Decay", "Tone", "Damp", "Mod".
    std::vector<PedalKnob> effectKnobs() const override;
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;
};

}  // namespace fuzzmoor
