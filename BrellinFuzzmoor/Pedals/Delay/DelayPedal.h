#pragma once
// "Delay": a plain echo, from slapback to long repeats. The repeats fall by
// 60 dB in "Decay Time" seconds whatever the time between them.
#include "BrellinFuzzmoor/Pedals/Pedal.h"

namespace fuzzmoor {

class DelayPedal final : public Pedal {
public:
    DelayPedal(int inputBus, int outputBus);

    /// Seconds between repeats.
    brellin::UIParam time{this, "time", 0.25};
    /// Seconds in which the repeats fall to targetAmp.
    brellin::UIParam feedback{this, "feedback", 1.0};

    static constexpr double maxDelayTime = 5.0;
    static constexpr double targetAmp = 0.001;
    static constexpr PedalRange timeRange{0.01, 5.0};
    static constexpr PedalRange feedbackRange{0.05, 6.0};

    std::string summary() const override;
    /// "Time", "Decay Time".
    std::vector<PedalKnob> effectKnobs() const override;
    /// "time".
    std::vector<TempoSyncableParam> tempoSyncableParams() const override;
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;
};

}  // namespace fuzzmoor
