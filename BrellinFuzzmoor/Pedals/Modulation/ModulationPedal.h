#pragma once
// "Modulation": a mono chorus. The engine's two-tap chorus, wholly wet, its
// two taps summed and halved into one side.
//
// Depth is handed to the chorus as it stands, which reads it as a fraction of
// the 25 ms centre delay: 0.0005...0.01 sweeps at most +-0.25 ms.
#include "BrellinFuzzmoor/Pedals/Pedal.h"

namespace fuzzmoor {

class ModulationPedal final : public Pedal {
public:
    ModulationPedal(int inputBus, int outputBus);

    /// Hz.
    brellin::UIParam rate{this, "rate", 1.5};
    /// A fraction of the centre delay.
    brellin::UIParam depth{this, "depth", 0.002};

    static constexpr double chorusWetMix = 1.0;
    static constexpr double chorusDelayTime = 0.025;
    static constexpr double chorusMaxDelayTime = 0.1;
    static constexpr double stereoSumGain = 0.5;
    static constexpr PedalRange rateRange{0.1, 8.0};
    static constexpr PedalRange depthRange{0.0005, 0.01};

    std::string summary() const override;
    /// "Rate", "Depth".
    std::vector<PedalKnob> effectKnobs() const override;
    /// "rate".
    std::vector<TempoSyncableParam> tempoSyncableParams() const override;
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;
};

}  // namespace fuzzmoor
