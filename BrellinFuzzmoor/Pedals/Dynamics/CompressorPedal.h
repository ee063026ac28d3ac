#pragma once
// A feed-forward compressor behind an input gain stage, with a switchable
// safety limiter after it.
#include "BrellinFuzzmoor/Pedals/Dynamics/SafetyLimiter.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"

namespace fuzzmoor {

class CompressorPedal final : public Pedal {
public:
    CompressorPedal(int inputBus, int outputBus);

    std::string summary() const override;
    std::vector<PedalKnob> effectKnobs() const override;
    std::vector<PedalSwitch> effectSwitches() const override;
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;

    /// dB before the compressor.
    brellin::UIParam inputGain{this, "inputGain", 0.0};
    /// dB.
    brellin::UIParam threshold{this, "threshold", -12.0};
    brellin::UIParam ratio{this, "ratio", 4.0};
    /// 0 off, 1 on.
    brellin::UIParam safetyLimiter{this, "safetyLimiter", 0.0};

    /// ln 10 / 20: e^(dB x this) is 10^(dB / 20).
    const double dbToLinExpScale = 0.11512925464970228;
    const double attackTime = 0.01;
    const double releaseTime = 0.1;
    const double kneeWidth = 0.0;
    const double makeupGainDB = 4.0;
    const double safetyCeiling = 0.98;
    const double safetyLookAheadTime = 0.005;
    const double safetyReleaseTime = 0.05;
    const double safetyOffValue = 0.0;
    const double safetyOnValue = 1.0;
    const PedalRange inputGainRange{-12.0, 24.0};
    const PedalRange thresholdRange{-40.0, 0.0};
    const PedalRange ratioRange{1.0, 20.0};

private:
    SafetyLimiter safety() const;
};

}  // namespace fuzzmoor
