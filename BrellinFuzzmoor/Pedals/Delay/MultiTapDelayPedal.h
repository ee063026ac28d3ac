#pragma once
// "Multi-Tap Delay": three taps on the dry signal, each at its own time and
// level, summed. Nothing is fed back: a click comes out three times.
#include "BrellinFuzzmoor/Pedals/Pedal.h"

namespace fuzzmoor {

class MultiTapDelayPedal final : public Pedal {
public:
    MultiTapDelayPedal(int inputBus, int outputBus);

    /// Seconds from the dry signal to each tap.
    brellin::UIParam time1{this, "time1", 0.12};
    brellin::UIParam time2{this, "time2", 0.24};
    brellin::UIParam time3{this, "time3", 0.36};
    /// Each tap's gain.
    brellin::UIParam vol1{this, "vol1", 0.8};
    brellin::UIParam vol2{this, "vol2", 0.5};
    brellin::UIParam vol3{this, "vol3", 0.3};

    static constexpr double maxDelayTime = 5.0;
    static constexpr PedalRange timeRange{0.01, 5.0};
    static constexpr PedalRange volRange{0.0, 1.0};

    std::string summary() const override;
    /// "Time 1", "Time 2", "Time 3", "Vol 1", "Vol 2", "Vol 3".
    std::vector<PedalKnob> effectKnobs() const override;
    /// "time1", "time2", "time3".
    std::vector<TempoSyncableParam> tempoSyncableParams() const override;
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;
};

}  // namespace fuzzmoor
