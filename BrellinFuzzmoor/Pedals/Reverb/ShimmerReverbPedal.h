#pragma once
// "Shimmer Reverb": the shimmer tank, whose tail climbs an octave on every
// pass. Its knobs stop at the generator's own limits.
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/Reverb/ReverbGraph.h"

namespace fuzzmoor {


class ShimmerReverbPedal final : public Pedal {
public:
    ShimmerReverbPedal(int inputBus, int outputBus);

    brellin::UIParam size{this, "size", 0.06};
    brellin::UIParam decay{this, "decay", 0.5};
    brellin::UIParam shimmer{this, "shimmer", 0.25};
    brellin::UIParam damp{this, "damp", 0.5};

    static constexpr double maxDelayTime = 0.12;
    static constexpr PedalRange sizeRange{0.01, 0.12};
    static constexpr PedalRange decayRange{0.0, 0.92};
    static constexpr PedalRange shimmerRange{0.0, 0.85};
    static constexpr PedalRange dampRange{0.0, 1.0};

    std::string summary() const override;
    /// "Size", "Decay", "Shimmer", "Damp".
    std::vector<PedalKnob> effectKnobs() const override;
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;
};

}  // namespace fuzzmoor
