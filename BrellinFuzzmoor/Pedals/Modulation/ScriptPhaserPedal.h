#pragma once
// "Script Phaser": a four-stage phaser with one knob and two voicings, which
// differ only in feedback (0.2 script, 0.45 block). A voicing change glides
// to the new feedback over 30 ms instead of clicking.
#include "BrellinFuzzmoor/Pedals/Pedal.h"

namespace fuzzmoor {

class ScriptPhaserPedal final : public Pedal {
public:
    ScriptPhaserPedal(int inputBus, int outputBus);

    /// Hz.
    brellin::UIParam speed{this, "speed", 0.5};
    /// "Script" 0, "Block" 1.
    brellin::UIParam voicing{this, "voicing", 0.0};

    static constexpr double phaserInternalMix = 1.0;
    static constexpr double phaserDepth = 0.9;
    static constexpr double phaserCenterFreq = 800.0;
    static constexpr int phaserStages = 4;
    static constexpr double scriptFeedbackValue = 0.2;
    static constexpr double blockFeedbackValue = 0.45;
    static constexpr double voicingScriptValue = 0.0;
    static constexpr double voicingBlockValue = 1.0;
    static constexpr double voicingSmoothTime = 0.03;
    static constexpr PedalRange speedRange{0.05, 5.0};

    std::string summary() const override;
    /// "Speed".
    std::vector<PedalKnob> effectKnobs() const override;
    /// "Voicing".
    std::vector<PedalSwitch> effectSwitches() const override;
    /// "speed".
    std::vector<TempoSyncableParam> tempoSyncableParams() const override;
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;
};

}  // namespace fuzzmoor
