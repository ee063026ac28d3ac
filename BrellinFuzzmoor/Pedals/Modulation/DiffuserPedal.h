#pragma once
// "Diffuser": a widener that fans the spectrum across the sides. Five
// band-passes 1.5 octaves wide, from 150 Hz on the left to 6 kHz on the right,
// each panned by Spread towards its position; at Spread 0 both sides carry
// half the sum of the bands.
#include "BrellinFuzzmoor/Pedals/Pedal.h"

#include <array>

namespace fuzzmoor {

class DiffuserPedal final : public Pedal {
public:
    /// One band: its centre in Hz and its place from -1 (left) to +1 (right).
    struct Band {
        double freq;
        double position;
    };

    DiffuserPedal(int inputBus, int outputBus);

    /// 0 centred ... 1 each band wholly at its position.
    brellin::UIParam spread{this, "spread", 0.6};

    static constexpr double centerGain = 0.5;
    static constexpr double bandwidthOctaves = 1.5;
    static constexpr PedalRange spreadRange{0.0, 1.0};
    static constexpr std::array<Band, 5> bands{
        {{150.0, -1.0}, {400.0, -0.5}, {1000.0, 0.0}, {2500.0, 0.5}, {6000.0, 1.0}}};

    PedalChannelKind channelKind() const override { return PedalChannelKind::widener; }
    std::string summary() const override;
    /// "Spread".
    std::vector<PedalKnob> effectKnobs() const override;
    StereoSignal wideEffect(const brellin::ValidGeneratorInput& input) override;
};

}  // namespace fuzzmoor
