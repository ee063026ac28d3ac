#pragma once
// The Fullerton family: the fender tone stack, a Bright switch on the input
// and a spring tank after the tone stack. "Fullerton Reverb" is both a kind
// and the base of two smaller combos, and carries a tremolo after the spring;
// "Fullerton Drive" trades the tremolo for a switchable second preamp triode.
#include "BrellinFuzzmoor/Pedals/Amps/AmpVoicePedal.h"

namespace fuzzmoor {

class FullertonReverbAmpPedal : public AmpVoicePedal {
public:
    /// "Fullerton Reverb".
    FullertonReverbAmpPedal(int inputBus, int outputBus);

    /// The spring's wet share.
    brellin::UIParam reverb{this, "reverb", 0.25};
    /// Tremolo rate in Hz.
    brellin::UIParam speed{this, "speed", 4.0};
    /// Tremolo depth: 1 swings the level between silence and full.
    brellin::UIParam intensity{this, "intensity", 0.0};
    /// Off 0, On 1: a 6 dB high shelf on the input.
    brellin::UIParam bright{this, "bright", 0.0};
    /// Off 0 takes the spring's wet share to zero; the tank stays in the graph.
    brellin::UIParam reverbEnabled{this, "reverbEnabled", 1.0};
    /// Off 0 holds the tremolo's gain at 1. Labelled "Vibrato" on the panel,
    /// though what it gates is an amplitude tremolo.
    brellin::UIParam vibratoEnabled{this, "vibratoEnabled", 1.0};

    static constexpr double brightFreqHz = 2500.0;
    static constexpr double brightMaxGainDb = 6.0;
    static constexpr double brightSlope = 0.8;
    static constexpr PedalRange reverbRange{0.0, 1.0};
    static constexpr PedalRange speedRange{0.5, 12.0};
    static constexpr PedalRange intensityRange{0.0, 1.0};

    brellin::ToneStackModel toneStackModel() const final { return brellin::ToneStackModel::fender; }
    std::string summaryText() const override;
    /// "Reverb", "Speed", "Intensity".
    std::vector<PedalKnob> signatureKnobs() const final;
    /// "Bright", "Reverb FX", "Vibrato".
    std::vector<PedalSwitch> effectSwitches() const final;
    /// The Bright shelf.
    brellin::ValidGeneratorInput inputShaping(const brellin::ValidGeneratorInput& input) final;
    /// The spring, then the tremolo on what it gives.
    brellin::ValidGeneratorInput onboardEffects(const brellin::ValidGeneratorInput& input) final;

protected:
    /// A model of the family names itself and writes its own initial values.
    explicit FullertonReverbAmpPedal(const Parameters& parameters) : AmpVoicePedal(parameters) {}
};

/// "Fullerton Deluxe": a smaller combo that breaks up earlier.
class FullertonDeluxeAmpPedal final : public FullertonReverbAmpPedal {
public:
    FullertonDeluxeAmpPedal(int inputBus, int outputBus);
    static constexpr double deluxePowerDrive = 2.2;
    std::string summaryText() const override;
    brellin::ValidGeneratorInput powerAmpDriveInput() override { return deluxePowerDrive; }
    int powerAmpOversample() const override { return 4; }
};

/// "Fullerton Ivy League": a small, dark 1×10 combo, the earliest to break up.
/// Rigs that name it by its older kind name load it through the registry.
class FullertonPrincetonAmpPedal final : public FullertonReverbAmpPedal {
public:
    FullertonPrincetonAmpPedal(int inputBus, int outputBus);
    static constexpr double princetonPowerDrive = 2.6;
    std::string summaryText() const override;
    brellin::ValidGeneratorInput powerAmpDriveInput() override { return princetonPowerDrive; }
    int powerAmpOversample() const override { return 4; }
};

/// "Fullerton Drive": a clean channel and a drive channel that cascades a
/// second triode. Channel shapes the graph, so it is read only when building.
class FullertonDriveAmpPedal final : public AmpVoicePedal {
public:
    FullertonDriveAmpPedal(int inputBus, int outputBus);

    /// The spring's wet share.
    brellin::UIParam reverb{this, "reverb", 0.25};
    /// The second triode's dial, 1...11; heard only on the drive channel.
    brellin::UIParam drive{this, "drive", 7.11};
    /// Off 0, On 1: a 6 dB high shelf on the input.
    brellin::UIParam bright{this, "bright", 0.0};
    /// Clean 0, Drive 1.
    brellin::UIParam channel{this, "channel", 0.0};

    static constexpr double brightFreqHz = 3200.0;
    static constexpr double brightMaxGainDb = 6.0;
    static constexpr double brightSlope = 1.0;
    static constexpr double driveBias = 0.25;
    static constexpr double channelThreshold = 0.5;
    static constexpr PedalRange reverbRange{0.0, 1.0};
    static constexpr PedalRange driveRange{1.0, 11.0};

    brellin::ToneStackModel toneStackModel() const override { return brellin::ToneStackModel::fender; }
    std::string summaryText() const override;
    /// "Reverb", "Drive".
    std::vector<PedalKnob> signatureKnobs() const override;
    /// "Bright", then "Channel", rebuilding.
    std::vector<PedalSwitch> effectSwitches() const override;
    /// The Bright shelf.
    brellin::ValidGeneratorInput inputShaping(const brellin::ValidGeneratorInput& input) override;
    /// The base triode, and on the drive channel a second one.
    brellin::ValidGeneratorInput preampStage(const brellin::ValidGeneratorInput& input) override;
    /// The spring.
    brellin::ValidGeneratorInput onboardEffects(const brellin::ValidGeneratorInput& input) override;
};

}  // namespace fuzzmoor
