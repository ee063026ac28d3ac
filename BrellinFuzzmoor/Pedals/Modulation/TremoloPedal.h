#pragma once
// "Tremolo": the input times a gain a sine LFO sweeps between 1 - depth and 1.
#include "BrellinFuzzmoor/Pedals/Pedal.h"

namespace fuzzmoor {

class TremoloPedal final : public Pedal {
public:
    TremoloPedal(int inputBus, int outputBus);

    /// Hz.
    brellin::UIParam rate{this, "rate", 4.0};
    /// 0 steady, 1 down to silence at the trough.
    brellin::UIParam depth{this, "depth", 0.7};

    static constexpr double lfoDepthScale = 0.5;
    static constexpr PedalRange rateRange{0.5, 12.0};
    static constexpr PedalRange depthRange{0.0, 1.0};

    std::string summary() const override;
    /// "Rate", "Depth".
    std::vector<PedalKnob> effectKnobs() const override;
    /// "rate".
    std::vector<TempoSyncableParam> tempoSyncableParams() const override;
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;
};

}  // namespace fuzzmoor
