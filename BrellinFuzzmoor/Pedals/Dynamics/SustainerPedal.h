#pragma once
// The compressor set for long sustain: one Sustain knob moves threshold,
// ratio and makeup together; then a tone low-pass and a switchable safety
// limiter.
#include "BrellinFuzzmoor/Pedals/Dynamics/SafetyLimiter.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"

namespace fuzzmoor {

class SustainerPedal final : public Pedal {
public:
    SustainerPedal(int inputBus, int outputBus);

    std::string summary() const override;
    std::vector<PedalKnob> effectKnobs() const override;
    std::vector<PedalSwitch> effectSwitches() const override;
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;

    brellin::UIParam sustain{this, "sustain", 5.0};
    /// The low-pass corner, Hz.
    brellin::UIParam tone{this, "tone", 6000.0};
    /// 0 off, 1 on.
    brellin::UIParam safetyLimiter{this, "safetyLimiter", 0.0};

    const double attackTime = 0.005;
    const double releaseTime = 0.4;
    const double kneeWidth = 0.0;
    const double toneQ = 0.707;
    // Sustain's range maps linearly onto each of the three below.
    const double sustainMin = 0.0;
    const double sustainMax = 10.0;
    const double thresholdAtMin = -6.0;
    const double thresholdAtMax = -36.0;
    const double ratioAtMin = 2.0;
    const double ratioAtMax = 10.0;
    const double makeupAtMin = 0.0;
    const double makeupAtMax = 18.0;
    const double safetyCeiling = 0.98;
    const double safetyLookAheadTime = 0.005;
    const double safetyReleaseTime = 0.05;
    const double safetyOffValue = 0.0;
    const double safetyOnValue = 1.0;
    const PedalRange sustainRange{0.0, 10.0};
    const PedalRange toneRange{800.0, 8000.0};

private:
    SafetyLimiter safety() const;
    /// Sustain mapped from its range onto `atMin`...`atMax`.
    brellin::ValidGeneratorInput mapped(double atMin, double atMax) const;
};

}  // namespace fuzzmoor
