#pragma once
// "Vibrato": the input on a delay line swept by a sine LFO around 6 ms, heard
// wholly wet, so the sweep is heard as pitch. At the deepest setting the
// sweep's trough reaches a delay of 0, the line's shortest.
#include "BrellinFuzzmoor/Pedals/Pedal.h"

namespace fuzzmoor {

class VibratoPedal final : public Pedal {
public:
    VibratoPedal(int inputBus, int outputBus);

    /// Hz.
    brellin::UIParam rate{this, "rate", 5.0};
    /// Seconds either side of the base delay.
    brellin::UIParam depth{this, "depth", 0.002};

    static constexpr double baseDelayTime = 0.006;
    static constexpr double maxDelayTime = 0.02;
    static constexpr PedalRange rateRange{0.1, 8.0};
    static constexpr PedalRange depthRange{0.0005, 0.006};

    std::string summary() const override;
    /// "Rate", "Depth".
    std::vector<PedalKnob> effectKnobs() const override;
    /// "rate".
    std::vector<TempoSyncableParam> tempoSyncableParams() const override;
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;
};

}  // namespace fuzzmoor
