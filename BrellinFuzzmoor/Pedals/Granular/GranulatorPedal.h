#pragma once
// "Granulator": a widener that scatters overlapping Hann-windowed grains of
// the input across the stereo field. Grain sets their length, Overlap how
// many sound at once and Spread how far from the centre they may land.
#include "BrellinFuzzmoor/Pedals/Pedal.h"

namespace fuzzmoor {

class GranulatorPedal final : public Pedal {
public:
    GranulatorPedal(int inputBus, int outputBus);

    /// Seconds.
    brellin::UIParam grain{this, "grain", 0.08};
    brellin::UIParam overlap{this, "overlap", 4.0};
    brellin::UIParam spread{this, "spread", 0.7};

    /// Seconds: the longest grain the granulator holds.
    static constexpr double maxGrainSize = 0.5;
    static constexpr PedalRange grainRange{0.01, 0.5};
    static constexpr PedalRange overlapRange{1.0, 16.0};
    static constexpr PedalRange spreadRange{0.0, 1.0};

    PedalChannelKind channelKind() const override { return PedalChannelKind::widener; }
    std::string summary() const override;
    /// "Grain", "Overlap", "Spread".
    std::vector<PedalKnob> effectKnobs() const override;
    StereoSignal wideEffect(const brellin::ValidGeneratorInput& input) override;
};

}  // namespace fuzzmoor
