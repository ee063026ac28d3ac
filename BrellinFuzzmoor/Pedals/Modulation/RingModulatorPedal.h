#pragma once
// "Ring Modulator": the input times a sine carrier at Frequency, formed at
// twice the engine rate so the sum and difference tones do not fold back.
#include "BrellinFuzzmoor/Pedals/Pedal.h"

namespace fuzzmoor {

class RingModulatorPedal final : public Pedal {
public:
    RingModulatorPedal(int inputBus, int outputBus);

    /// The carrier, Hz.
    brellin::UIParam frequency{this, "frequency", 220.0};

    static constexpr int oversample = 2;
    static constexpr PedalRange frequencyRange{20.0, 2000.0};

    std::string summary() const override;
    /// "Frequency".
    std::vector<PedalKnob> effectKnobs() const override;
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;
};

}  // namespace fuzzmoor
