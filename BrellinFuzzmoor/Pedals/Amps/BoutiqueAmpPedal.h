#pragma once
// The boutique family: a Clean/Lead channel whose Lead cascades a second
// triode on its own Drive dial, a Master volume on the power amp, and
// Presence and Depth shelves after it. The family base is not a kind; its
// models differ in tone stack, initial values and one voicing each.
#include "BrellinFuzzmoor/Pedals/Amps/AmpVoicePedal.h"

namespace fuzzmoor {

class BoutiqueAmpPedal : public AmpVoicePedal {
public:
    explicit BoutiqueAmpPedal(const Parameters& parameters) : AmpVoicePedal(parameters) {}

    /// High shelf after the power amp, 0...1 onto 0...8 dB.
    brellin::UIParam presence{this, "presence", 0.4};
    /// Low shelf after the presence shelf, 0...1 onto 0...6 dB.
    brellin::UIParam depth{this, "depth", 0.3};
    /// Power-amp drive, 0...1 onto 0.5...5.
    brellin::UIParam master{this, "master", 0.5};
    /// Lead channel's second stage, 1...11; 7.77 drives it with about 10.
    brellin::UIParam drive{this, "drive", 7.77};
    /// Clean 0, Lead 1: read while building.
    brellin::UIParam channel{this, "channel", 0.0};

    static constexpr double presenceFreqHz = 4500.0;
    static constexpr double presenceMaxGainDb = 8.0;
    static constexpr double presenceSlope = 0.7;
    static constexpr double depthFreqHz = 120.0;
    static constexpr double depthMaxGainDb = 6.0;
    static constexpr double depthSlope = 0.7;
    static constexpr double masterMinDrive = 0.5;
    static constexpr double masterMaxDrive = 5.0;
    static constexpr double channelThreshold = 0.5;
    static constexpr PedalRange driveRange{1.0, 11.0};

    brellin::ToneStackModel toneStackModel() const override { return brellin::ToneStackModel::marshall; }
    /// "Presence", "Depth", "Master", "Drive".
    std::vector<PedalKnob> signatureKnobs() const override;
    /// "Channel", rebuilding.
    std::vector<PedalSwitch> effectSwitches() const override;
    int powerAmpOversample() const override { return 4; }
    brellin::ValidGeneratorInput preampStage(const brellin::ValidGeneratorInput& input) override;
    brellin::ValidGeneratorInput powerAmpDriveInput() override;
    /// The Presence shelf, then the Depth shelf.
    brellin::ValidGeneratorInput shapeVoice(const brellin::ValidGeneratorInput& input) override;

protected:
    /// "Channel" as the base lists it, for a model that adds its own switch.
    PedalSwitch channelSwitch() const;
};

/// "Boutique Lead": aggressive cascaded gain through the soldano stack.
class BoutiqueLeadAmpPedal final : public BoutiqueAmpPedal {
public:
    BoutiqueLeadAmpPedal(int inputBus, int outputBus);
    brellin::ToneStackModel toneStackModel() const override { return brellin::ToneStackModel::soldano; }
    std::string summaryText() const override;
};

/// "Boutique OD": the fender stack, and a switched mid boost after the shelves.
class BoutiqueODAmpPedal final : public BoutiqueAmpPedal {
public:
    BoutiqueODAmpPedal(int inputBus, int outputBus);

    /// Off 0, On 1: +6 dB at 650 Hz.
    brellin::UIParam midBoost{this, "midBoost", 0.0};

    static constexpr double midBoostFreqHz = 650.0;
    static constexpr double midBoostMaxGainDb = 6.0;
    static constexpr double midBoostQ = 1.0;

    brellin::ToneStackModel toneStackModel() const override { return brellin::ToneStackModel::fender; }
    std::string summaryText() const override;
    /// "Channel", then "Mid Boost".
    std::vector<PedalSwitch> effectSwitches() const override;
    brellin::ValidGeneratorInput shapeVoice(const brellin::ValidGeneratorInput& input) override;
};

/// "Cali Hi-Gain": the mesa stack and a five-band graphic equaliser after the
/// shelves, set to a scoop.
class CaliHiGainAmpPedal final : public BoutiqueAmpPedal {
public:
    CaliHiGainAmpPedal(int inputBus, int outputBus);

    // Each band's gain in dB.
    brellin::UIParam eq80{this, "eq80", 2.0};
    brellin::UIParam eq240{this, "eq240", 0.0};
    brellin::UIParam eq750{this, "eq750", -5.0};
    brellin::UIParam eq2200{this, "eq2200", 0.0};
    brellin::UIParam eq6600{this, "eq6600", 3.0};

    static constexpr double eq80Freq = 80.0;
    static constexpr double eq240Freq = 240.0;
    static constexpr double eq750Freq = 750.0;
    static constexpr double eq2200Freq = 2200.0;
    static constexpr double eq6600Freq = 6600.0;
    static constexpr double eqShelfSlope = 1.0;
    static constexpr double eqPeakQ = 0.9;
    static constexpr PedalRange bandGainRange{-12.0, 12.0};

    brellin::ToneStackModel toneStackModel() const override { return brellin::ToneStackModel::mesa; }
    std::string summaryText() const override;
    /// "80", "240", "750", "2.2k", "6.6k".
    std::vector<PedalSlider> effectSliders() const override;
    brellin::ValidGeneratorInput shapeVoice(const brellin::ValidGeneratorInput& input) override;
};

/// "Modern High-Gain": the mesa stack, sag, and a Tight switch that raises a
/// high-pass on the raw input.
class ModernHighGainAmpPedal final : public BoutiqueAmpPedal {
public:
    ModernHighGainAmpPedal(int inputBus, int outputBus);

    /// Off 0, On 1: the input high-pass at 20 or 120 Hz.
    brellin::UIParam tight{this, "tight", 0.0};

    static constexpr double tightLooseFreqHz = 20.0;
    static constexpr double tightFreqHz = 120.0;
    static constexpr double tightQ = 0.707;

    brellin::ToneStackModel toneStackModel() const override { return brellin::ToneStackModel::mesa; }
    std::string summaryText() const override;
    /// "Channel", then "Tight".
    std::vector<PedalSwitch> effectSwitches() const override;
    brellin::ValidGeneratorInput inputShaping(const brellin::ValidGeneratorInput& input) override;
};

}  // namespace fuzzmoor
