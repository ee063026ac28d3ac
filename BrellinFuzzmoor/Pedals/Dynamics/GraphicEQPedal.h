#pragma once
// Five bands in series, a low shelf, three peaks and a high shelf, each on a
// fader, then a master gain fader.
#include "BrellinFuzzmoor/Pedals/Pedal.h"

namespace fuzzmoor {

class GraphicEQPedal final : public Pedal {
public:
    GraphicEQPedal(int inputBus, int outputBus);

    std::string summary() const override;
    std::vector<PedalSlider> effectSliders() const override;
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;

    // Each band's gain, dB.
    brellin::UIParam lowGain{this, "lowGain", 0.0};
    brellin::UIParam lowMidGain{this, "lowMidGain", 0.0};
    brellin::UIParam midGain{this, "midGain", 0.0};
    brellin::UIParam highMidGain{this, "highMidGain", 0.0};
    brellin::UIParam highGain{this, "highGain", 0.0};
    /// The master gain after the bands, dB.
    brellin::UIParam globalGain{this, "globalGain", 0.0};

    const double lowFreq = 80.0;
    const double lowMidFreq = 240.0;
    const double midFreq = 750.0;
    const double highMidFreq = 2200.0;
    const double highFreq = 6500.0;
    const double shelfSlope = 1.0;
    const double peakQ = 0.9;
    /// ln 10 / 20: e^(dB x this) is 10^(dB / 20).
    const double dbToLinExpScale = 0.11512925464970228;
    const PedalRange bandGainRange{-12.0, 12.0};
    const PedalRange globalGainRange{-12.0, 12.0};
};

}  // namespace fuzzmoor
