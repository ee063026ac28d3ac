#pragma once
// "Vibe": four cookbook all-passes in series at 300, 620, 1300 and 2200 Hz,
// each swept by one sine LFO over (1 +- intensity) times its frequency. In
// Vibrato mode only the shifted signal is heard; in Chorus mode it is mixed
// half and half with the input, so the moving phase makes moving notches.
#include "BrellinFuzzmoor/Pedals/Pedal.h"

#include <array>

namespace fuzzmoor {

class VibePedal final : public Pedal {
public:
    VibePedal(int inputBus, int outputBus);

    /// Hz.
    brellin::UIParam speed{this, "speed", 3.0};
    /// The sweep as a fraction of each stage's frequency.
    brellin::UIParam intensity{this, "intensity", 0.5};
    /// "Chorus" 0, "Vibrato" 1.
    brellin::UIParam mode{this, "mode", 0.0};

    static constexpr double vibeQ = 0.6;
    static constexpr std::array<double, 4> stageCenterFreqs{300.0, 620.0, 1300.0, 2200.0};
    static constexpr double modeChorusValue = 0.0;
    static constexpr double modeVibratoValue = 1.0;
    static constexpr double chorusWetGain = 0.5;
    static constexpr PedalRange speedRange{0.1, 12.0};
    static constexpr PedalRange intensityRange{0.0, 0.7};

    std::string summary() const override;
    /// "Speed", "Intensity".
    std::vector<PedalKnob> effectKnobs() const override;
    /// "Mode".
    std::vector<PedalSwitch> effectSwitches() const override;
    /// "speed".
    std::vector<TempoSyncableParam> tempoSyncableParams() const override;
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;
};

}  // namespace fuzzmoor
