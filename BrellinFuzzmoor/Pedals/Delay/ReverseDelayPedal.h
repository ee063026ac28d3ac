#pragma once
// "Reverse Delay": the input played back backwards a segment of "Time" at a
// time, with a short fade at either end of each segment and the reversed
// sound fed back into the next recording.
#include "BrellinFuzzmoor/Pedals/Pedal.h"

namespace fuzzmoor {

class ReverseDelayPedal final : public Pedal {
public:
    ReverseDelayPedal(int inputBus, int outputBus);

    /// Seconds a reversed segment lasts.
    brellin::UIParam time{this, "time", 0.5};
    /// Share of the reversed sound fed back; the generator never takes more than 0.95.
    brellin::UIParam feedback{this, "feedback", 0.3};

    static constexpr double maxDelayTime = 5.0;
    static constexpr double fadeTime = 0.004;
    static constexpr PedalRange timeRange{0.05, 5.0};
    static constexpr PedalRange feedbackRange{0.0, 0.95};

    std::string summary() const override;
    /// "Time", "Feedback".
    std::vector<PedalKnob> effectKnobs() const override;
    /// "time".
    std::vector<TempoSyncableParam> tempoSyncableParams() const override;
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;
};

}  // namespace fuzzmoor
