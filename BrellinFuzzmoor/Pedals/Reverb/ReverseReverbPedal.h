#pragma once
// "Reverse Reverb": segments of "Time" played backwards (never fed back)
// into a room; the reversed swell is heard through the room's dry path.
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/Reverb/ReverbGraph.h"

namespace fuzzmoor {


class ReverseReverbPedal final : public Pedal {
public:
    ReverseReverbPedal(int inputBus, int outputBus);

    brellin::UIParam time{this, "time", 0.5};
    brellin::UIParam decay{this, "decay", 3.0};
    brellin::UIParam size{this, "size", 30.0};
    brellin::UIParam damp{this, "damp", 0.5};

    static constexpr double maxReverseTime = 2.0;
    static constexpr double reverseFeedback = 0.0;
    static constexpr double reverseFadeTime = 0.004;
    static constexpr double reverseSwellLevel = 0.5;
    static constexpr double reverbTailLevel = 0.5;
    static constexpr double reverbEarlyLevel = 0.3;
    static constexpr PedalRange timeRange{0.1, 2.0};

    std::string summary() const override;
    /// "Time", "Decay", "Size", "Damp".
    std::vector<PedalKnob> effectKnobs() const override;
    /// "time".
    std::vector<TempoSyncableParam> tempoSyncableParams() const override;
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;
};

}  // namespace fuzzmoor
