#pragma once
// A resonant band-pass whose centre follows the Position control, smoothed,
// from 400 Hz heel down to 2200 Hz toe down along an exponential law: the
// control an expression pedal is bound to over MIDI.
#include "BrellinFuzzmoor/Pedals/Pedal.h"

namespace fuzzmoor {

class WahPedal final : public Pedal {
public:
    WahPedal(int inputBus, int outputBus);

    std::string summary() const override;
    std::vector<PedalKnob> effectKnobs() const override;
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;

    brellin::UIParam position{this, "position", 0.5};
    /// The filter's Q.
    brellin::UIParam resonance{this, "resonance", 3.0};

    /// Hz, heel down.
    const double freqLo = 400.0;
    /// Hz, toe down.
    const double freqHi = 2200.0;
    /// Seconds for a Position step to settle within 60 dB.
    const double smoothingTime = 0.02;
    const PedalRange positionRange{0.0, 1.0};
    const PedalRange resonanceRange{0.5, 8.0};
};

}  // namespace fuzzmoor
