#pragma once
// "Flanger": the engine's flanger, wholly wet, around a 5 ms centre delay.
//
// Depth is the flanger's own fraction of the centre delay; Feedback runs to
// 0.95 on the knob, and the flanger uses at most 0.9 of it.
#include "BrellinFuzzmoor/Pedals/Pedal.h"

namespace fuzzmoor {

class FlangerPedal final : public Pedal {
public:
    FlangerPedal(int inputBus, int outputBus);

    /// Hz.
    brellin::UIParam rate{this, "rate", 0.4};
    /// A fraction of the centre delay.
    brellin::UIParam depth{this, "depth", 0.6};
    /// Share of the tap fed back.
    brellin::UIParam feedback{this, "feedback", 0.3};

    static constexpr double centerDelayTime = 0.005;
    static constexpr double maxDelayTime = 0.05;
    static constexpr double fullyWetMix = 1.0;
    static constexpr PedalRange rateRange{0.05, 8.0};
    static constexpr PedalRange depthRange{0.0, 1.0};
    static constexpr PedalRange feedbackRange{0.0, 0.95};

    std::string summary() const override;
    /// "Rate", "Depth", "Feedback".
    std::vector<PedalKnob> effectKnobs() const override;
    /// "rate".
    std::vector<TempoSyncableParam> tempoSyncableParams() const override;
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;
};

}  // namespace fuzzmoor
