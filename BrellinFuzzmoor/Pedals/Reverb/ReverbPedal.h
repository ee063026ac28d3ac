#pragma once
// "Reverb": the comb-and-all-pass reverb, from small rooms ("Room" 0) to
// vast halls ("Room" 1), its two sides folded to the one wet signal.
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/Reverb/ReverbGraph.h"

namespace fuzzmoor {


class ReverbPedal final : public Pedal {
public:
    ReverbPedal(int inputBus, int outputBus);

    brellin::UIParam roomSize{this, "roomSize", 0.6};
    brellin::UIParam damping{this, "damping", 0.5};

    static constexpr double freeVerbWetMix = 1.0;
    static constexpr int stereoSpread = 23;

    std::string summary() const override;
    /// "Room", "Damp".
    std::vector<PedalKnob> effectKnobs() const override;
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;
};

}  // namespace fuzzmoor
