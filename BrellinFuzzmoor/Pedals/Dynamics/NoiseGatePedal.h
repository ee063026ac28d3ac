#pragma once
// A noise gate: a level detector (RMS or peak, chosen when the graph is
// built) drives a comparator that opens above twice the threshold and closes
// below it; the gain between Floor and unity follows with separate attack and
// release times.
#include "BrellinFuzzmoor/Pedals/Pedal.h"

namespace fuzzmoor {

class NoiseGatePedal final : public Pedal {
public:
    NoiseGatePedal(int inputBus, int outputBus);

    std::string summary() const override;
    std::vector<PedalKnob> effectKnobs() const override;
    std::vector<PedalKnob> advancedKnobs() const override;
    std::vector<PedalSwitch> effectSwitches() const override;
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;

    /// The level the gate comes on from: its RMS, when the Detector is at
    /// RMS (1 or more), else its peak envelope. Read from the switch now, so
    /// graph-build only; effect() builds its gate on this.
    brellin::ValidGeneratorInput detectedLevel(const brellin::ValidGeneratorInput& input) const;

    /// The linear level below which an open gate closes; it opens above twice this.
    brellin::UIParam threshold{this, "threshold", 0.02};
    /// The gain while closed, linear.
    brellin::UIParam floor{this, "floor", 0.0};
    /// Seconds for the gain to rise when the gate opens (60 dB).
    brellin::UIParam attack{this, "attack", 0.005};
    /// Seconds for the gain to fall when it closes (60 dB).
    brellin::UIParam release{this, "release", 0.08};
    /// 0 peak, 1 RMS; a change rebuilds the graph.
    brellin::UIParam detector{this, "detector", 1.0};

    const double detectorPeakValue = 0.0;
    const double detectorRMSValue = 1.0;
    const double detectAttack = 0.002;
    const double detectRelease = 0.05;
    const double rmsWindow = 0.02;
    const double openRatio = 2.0;
    const double gateLo = 0.0;
    const double gateHi = 1.0;
    const double openGain = 1.0;
    const PedalRange thresholdRange{0.0, 0.2};
    const PedalRange floorRange{0.0, 1.0};
    const PedalRange attackRange{0.001, 0.05};
    const PedalRange releaseRange{0.01, 0.5};
};

}  // namespace fuzzmoor
