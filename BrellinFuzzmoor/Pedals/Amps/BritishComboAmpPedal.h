#pragma once
// The British combo family: the marshall tone stack, a Bright switch on the
// input and a Presence shelf after the power amp. The family base is not a
// kind; its models are, each with its own initial values and additions.
// "British" stands beside the family: Presence and Master, no Bright switch.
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

/// "British Bluesbreaker": the combo with an amp tremolo after the tone stack.
class BritishBluesbreakerAmpPedal final : public BritishComboAmpPedal {
public:
    BritishBluesbreakerAmpPedal(int inputBus, int outputBus);

    /// Tremolo rate in Hz.
    brellin::UIParam speed{this, "speed", 4.0};
    /// 0 leaves the signal steady, 1 swings its gain between 0 and 1.
    brellin::UIParam intensity{this, "intensity", 0.0};
    /// Off 0, On 1.
    brellin::UIParam tremoloEnabled{this, "tremoloEnabled", 1.0};

    static constexpr PedalRange speedRange{0.5, 12.0};
    static constexpr PedalRange intensityRange{0.0, 1.0};

    std::string summaryText() const override;
    /// "Presence", "Speed", "Intensity".
    std::vector<PedalKnob> signatureKnobs() const override;
    /// "Bright", "Tremolo".
    std::vector<PedalSwitch> effectSwitches() const override;
    brellin::ValidGeneratorInput onboardEffects(const brellin::ValidGeneratorInput& input) override;
};

/// "British Dual": a Clean/Lead channel with its own Drive, a spring reverb
/// and a Master volume.
class BritishDualAmpPedal final : public BritishComboAmpPedal {
public:
    BritishDualAmpPedal(int inputBus, int outputBus);

    brellin::UIParam master{this, "master", 0.5};
    /// Lead channel's second stage, 1...11; 7.11 drives it with about 8.
    brellin::UIParam drive{this, "drive", 7.11};
    /// The spring tank's wet share.
    brellin::UIParam reverb{this, "reverb", 0.2};
    /// Clean 0, Lead 1: read while building.
    brellin::UIParam channel{this, "channel", 0.0};

    static constexpr double masterMinDrive = 0.5;
    static constexpr double masterMaxDrive = 5.0;
    static constexpr double channelThreshold = 0.5;
    static constexpr PedalRange driveRange{1.0, 11.0};
    static constexpr PedalRange reverbRange{0.0, 1.0};

    std::string summaryText() const override;
    /// "Presence", "Master", "Drive", "Reverb".
    std::vector<PedalKnob> signatureKnobs() const override;
    /// "Bright", then "Channel", rebuilding.
    std::vector<PedalSwitch> effectSwitches() const override;
    int powerAmpOversample() const override { return 4; }
    brellin::ValidGeneratorInput preampStage(const brellin::ValidGeneratorInput& input) override;
    brellin::ValidGeneratorInput onboardEffects(const brellin::ValidGeneratorInput& input) override;
    brellin::ValidGeneratorInput powerAmpDriveInput() override;
};

/// "British JTM": the family's voicing at a lower gain and a darker treble.
class BritishJTMAmpPedal final : public BritishComboAmpPedal {
public:
    BritishJTMAmpPedal(int inputBus, int outputBus);
    std::string summaryText() const override;
};

/// "British Master": two triodes in cascade, both on the Gain dial, and a
/// Master volume.
class BritishMasterAmpPedal final : public BritishComboAmpPedal {
public:
    BritishMasterAmpPedal(int inputBus, int outputBus);

    brellin::UIParam master{this, "master", 0.5};

    static constexpr double masterMinDrive = 0.5;
    static constexpr double masterMaxDrive = 5.0;

    std::string summaryText() const override;
    /// "Presence", "Master".
    std::vector<PedalKnob> signatureKnobs() const override;
    int powerAmpOversample() const override { return 4; }
    brellin::ValidGeneratorInput preampStage(const brellin::ValidGeneratorInput& input) override;
    brellin::ValidGeneratorInput powerAmpDriveInput() override;
};

/// "British Plexi": the family's voicing as it stands, hotter than the JTM.
class BritishPlexiAmpPedal final : public BritishComboAmpPedal {
public:
    BritishPlexiAmpPedal(int inputBus, int outputBus);
    std::string summaryText() const override;
};

/// "Command": the family's cleanest, loud and tight.
class CommandAmpPedal final : public BritishComboAmpPedal {
public:
    CommandAmpPedal(int inputBus, int outputBus);
    std::string summaryText() const override;
};

/// "British": the marshall stack with Presence and a Master volume, without
/// the combo family's Bright switch.
class BritishAmpPedal final : public AmpVoicePedal {
public:
    BritishAmpPedal(int inputBus, int outputBus);

    /// High shelf after the power amp, 0...1 onto 0...8 dB.
    brellin::UIParam presence{this, "presence", 0.4};
    /// 0.22 drives the power amp with about 1.49.
    brellin::UIParam master{this, "master", 0.22};

    static constexpr double presenceFreqHz = 4500.0;
    static constexpr double presenceMaxGainDb = 8.0;
    static constexpr double shelfSlope = 0.7;
    static constexpr double masterMinDrive = 0.5;
    static constexpr double masterMaxDrive = 5.0;

    brellin::ToneStackModel toneStackModel() const override { return brellin::ToneStackModel::marshall; }
    std::string summaryText() const override;
    /// "Presence", "Master".
    std::vector<PedalKnob> signatureKnobs() const override;
    int powerAmpOversample() const override { return 4; }
    brellin::ValidGeneratorInput shapeVoice(const brellin::ValidGeneratorInput& input) override;
    brellin::ValidGeneratorInput powerAmpDriveInput() override;
};

}  // namespace fuzzmoor
