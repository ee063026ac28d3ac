#pragma once
// The stand-alone speaker cabinet: the input convolved with a synthesised
// cabinet response coloured by one microphone, optionally blended with a
// second microphone on the same cabinet a little later in time, shaped by two
// placement shelves and caught by a look-ahead limiter. It is the deeper
// alternative to an amplifier's own Cab selector.
//
// Cab, Mic and Mic B decide which responses are synthesised, so they act
// only through a new graph; Position, Proximity, Mic Blend and Mic Offset
// reach the running graph through their parameter nodes. The wet path lags
// the dry one by one convolution partition plus the limiter's look-ahead
// (352 samples at 48 kHz), and the shared mix does not compensate it: saved
// rigs rely on that sound.
#include "BrellinFuzzmoor/Pedals/Pedal.h"

namespace fuzzmoor {

class PedalTable;

class CabinetPedal final : public Pedal {
public:
    CabinetPedal(int inputBus, int outputBus);

    std::string summary() const override;
    int widthUnits() const override { return 2; }
    std::vector<PedalSelectorKnob> effectSelectors() const override;
    std::vector<PedalKnob> advancedKnobs() const override;

    /// Builds new responses and convolutions for the current Cab, Mic and Mic
    /// B. Passes on the convolution's error when a transform cannot be planned.
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;

private:
    brellin::UIParam _cabinet{this, "_cabinet", 0.0};
    brellin::UIParam _mic{this, "_mic", 0.0};
    brellin::UIParam _position{this, "_position", 0.0};
    brellin::UIParam _proximity{this, "_proximity", 0.0};
    brellin::UIParam _micB{this, "_micB", 0.0};
    brellin::UIParam _micBlend{this, "_micBlend", 0.5};
    brellin::UIParam _micOffset{this, "_micOffset", 0.0};

    static constexpr double convolutionMix = 1.0;
    static constexpr int partitionSize = 256;
    static constexpr double outputCeiling = 1.0;
    static constexpr double limiterLookAheadSeconds = 0.002;
    static constexpr double limiterReleaseSeconds = 0.05;
    static constexpr double positionShelfFreqHz = 3500.0;
    static constexpr double positionMaxCutDb = 9.0;
    static constexpr double proximityShelfFreqHz = 150.0;
    static constexpr double proximityMaxBoostDb = 6.0;
    static constexpr double placementShelfSlope = 0.7;
    static constexpr double maxMicOffsetSeconds = 0.0015;
};

/// Adds the cabinet family's kinds to the registry's table.
void registerCabinetPedals(PedalTable& table);

}  // namespace fuzzmoor
