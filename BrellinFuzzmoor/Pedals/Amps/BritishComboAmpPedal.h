#pragma once
// The British combo family: the marshall tone stack, a Bright switch on the
// input and a Presence shelf after the power amp. The family base is not a
// kind; its models are, each with its own initial values and additions.
#include "BrellinFuzzmoor/Pedals/Amps/AmpVoicePedal.h"

namespace fuzzmoor {

class BritishComboAmpPedal : public AmpVoicePedal {
public:
    explicit BritishComboAmpPedal(const Parameters& parameters) : AmpVoicePedal(parameters) {}

    /// High shelf after the power amp, 0...1 onto 0...8 dB.
    brellin::UIParam presence{this, "presence", 0.4};
    /// Off 0, On 1: a 6 dB high shelf on the input.
    brellin::UIParam bright{this, "bright", 0.0};

    static constexpr double presenceFreqHz = 4500.0;
    static constexpr double presenceMaxGainDb = 8.0;
    static constexpr double presenceSlope = 0.7;
    static constexpr double brightFreqHz = 3500.0;
    static constexpr double brightMaxGainDb = 6.0;
    static constexpr double brightSlope = 0.7;

    brellin::ToneStackModel toneStackModel() const override { return brellin::ToneStackModel::marshall; }
    /// "Presence".
    std::vector<PedalKnob> signatureKnobs() const override;
    /// "Bright".
    std::vector<PedalSwitch> effectSwitches() const override;
    /// The Bright shelf.
    brellin::ValidGeneratorInput inputShaping(const brellin::ValidGeneratorInput& input) override;
    /// The Presence shelf.
    brellin::ValidGeneratorInput shapeVoice(const brellin::ValidGeneratorInput& input) override;
};

/// "British Plexi": the family's voicing as it stands, hotter than the JTM.
class BritishPlexiAmpPedal final : public BritishComboAmpPedal {
public:
    BritishPlexiAmpPedal(int inputBus, int outputBus);
    std::string summaryText() const override;
};

}  // namespace fuzzmoor
