#pragma once
// "Phaser": the engine's six-stage phaser swept around 800 Hz, wholly wet; the
// notches come from the shared mix stage, where the shifted signal meets the
// dry one.
#include "BrellinFuzzmoor/Pedals/Pedal.h"

namespace fuzzmoor {

class PhaserPedal final : public Pedal {
public:
    PhaserPedal(int inputBus, int outputBus);

    /// Hz.
    brellin::UIParam rate{this, "rate", 0.5};
    /// Share of the chain fed back.
    brellin::UIParam feedback{this, "feedback", 0.5};

    static constexpr double phaserInternalMix = 1.0;
    static constexpr double phaserDepth = 0.9;
    static constexpr double phaserCenterFreq = 800.0;
    static constexpr int phaserStages = 6;
    static constexpr PedalRange rateRange{0.05, 5.0};
    static constexpr PedalRange feedbackRange{0.0, 0.9};

    std::string summary() const override;
    /// "Rate", "Feedback".
    std::vector<PedalKnob> effectKnobs() const override;
    /// "rate".
    std::vector<TempoSyncableParam> tempoSyncableParams() const override;
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;
};

}  // namespace fuzzmoor
