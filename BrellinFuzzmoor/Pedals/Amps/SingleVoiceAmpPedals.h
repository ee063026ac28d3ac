#pragma once
// The amps that stand alone, each a small final model straight on the amp
// voice chain with its own voicing hooks: "Anaheim", "California", "Citrus",
// "Magna Vibrato" and "Sixties Combo". ("Jazz Clean", the stereo one, has its
// own header.)
#include "BrellinFuzzmoor/Pedals/Amps/AmpVoicePedal.h"

namespace fuzzmoor {

/// "Anaheim": a hybrid clean. Its preamp triode sits at bias 0 so, with the
/// power amp centred and the output stage at 0 as well, the chain stays odd-
/// symmetric and makes no even harmonics. A look-ahead limiter after the tone
/// stack is always in the graph: the Limiter switch only moves its ceiling.
class AnaheimAmpPedal final : public AmpVoicePedal {
public:
    AnaheimAmpPedal(int inputBus, int outputBus);

    /// Off 0, On 1: a 6 dB high shelf on the input.
    brellin::UIParam bright{this, "bright", 0.0};
    /// Off 0, On 1: a 6 dB low shelf after the power amp.
    brellin::UIParam deep{this, "deep", 0.0};
    /// Off 0 (ceiling 10, never reached), On 1 (ceiling 0.5).
    brellin::UIParam limiter{this, "limiter", 1.0};

    static constexpr double ssPreampBias = 0.0;
    static constexpr double brightFreqHz = 3200.0;
    static constexpr double brightMaxGainDb = 6.0;
    static constexpr double brightSlope = 1.0;
    static constexpr double deepFreqHz = 100.0;
    static constexpr double deepMaxGainDb = 6.0;
    static constexpr double deepSlope = 0.7;
    static constexpr double limiterOnCeiling = 0.5;
    static constexpr double limiterOffCeiling = 10.0;
    static constexpr double limiterLookAhead = 0.005;
    static constexpr double limiterRelease = 0.05;

    std::string summaryText() const override;
    /// "Bright", "Deep", "Limiter".
    std::vector<PedalSwitch> effectSwitches() const override;
    /// The Bright shelf.
    brellin::ValidGeneratorInput inputShaping(const brellin::ValidGeneratorInput& input) override;
    /// One triode driven by Gain, biased 0.
    brellin::ValidGeneratorInput preampStage(const brellin::ValidGeneratorInput& input) override;
    /// The limiter: its look-ahead delays the signal in both positions.
    brellin::ValidGeneratorInput onboardEffects(const brellin::ValidGeneratorInput& input) override;
    /// The Deep shelf.
    brellin::ValidGeneratorInput shapeVoice(const brellin::ValidGeneratorInput& input) override;
};

/// "California": a scooped clean with a continuous Bright shelf after the power amp.
class CaliforniaAmpPedal final : public AmpVoicePedal {
public:
    CaliforniaAmpPedal(int inputBus, int outputBus);

    /// 0...1 onto a 0...6 dB high shelf.
    brellin::UIParam bright{this, "bright", 0.3};

    static constexpr double brightFreqHz = 3200.0;
    static constexpr double brightMaxGainDb = 6.0;
    static constexpr double shelfSlope = 1.0;

    std::string summaryText() const override;
    /// "Bright".
    std::vector<PedalKnob> signatureKnobs() const override;
    /// The Bright shelf.
    brellin::ValidGeneratorInput shapeVoice(const brellin::ValidGeneratorInput& input) override;
};

/// "Citrus": a fixed mid bump, then one Shape shelf that is flat at its middle.
class CitrusAmpPedal final : public AmpVoicePedal {
public:
    CitrusAmpPedal(int inputBus, int outputBus);

    /// 0...1 onto a -6...+6 dB high shelf.
    brellin::UIParam shape{this, "shape", 0.5};

    static constexpr double midFreqHz = 800.0;
    static constexpr double midBumpDb = 3.0;
    static constexpr double midQ = 0.8;
    static constexpr double shapeFreqHz = 2600.0;
    static constexpr double shapeMinDb = -6.0;
    static constexpr double shapeMaxDb = 6.0;
    static constexpr double shapeSlope = 0.8;

    brellin::ToneStackModel toneStackModel() const override { return brellin::ToneStackModel::marshall; }
    std::string summaryText() const override;
    /// "Shape".
    std::vector<PedalKnob> signatureKnobs() const override;
    /// The mid bump into the Shape shelf.
    brellin::ValidGeneratorInput shapeVoice(const brellin::ValidGeneratorInput& input) override;
};

/// "Magna Vibrato": pitch vibrato from a delay swept around 5 ms. The line is
/// always in the graph, so the amp is always 5 ms late; Depth and the switch
/// only widen the sweep.
class MagnaVibratoAmpPedal final : public AmpVoicePedal {
public:
    MagnaVibratoAmpPedal(int inputBus, int outputBus);

    /// Hz of the sweep.
    brellin::UIParam speed{this, "speed", 5.0};
    /// 0...1 of the widest sweep, +-2 ms.
    brellin::UIParam depth{this, "depth", 0.3};
    /// Off 0, On 1.
    brellin::UIParam vibratoEnabled{this, "vibratoEnabled", 1.0};

    static constexpr double baseDelaySeconds = 0.005;
    static constexpr double maxSweepSeconds = 0.002;
    static constexpr double maxDelaySeconds = 0.01;
    static constexpr PedalRange speedRange{0.5, 12.0};
    static constexpr PedalRange depthRange{0.0, 1.0};

    std::string summaryText() const override;
    /// "Speed", "Depth".
    std::vector<PedalKnob> signatureKnobs() const override;
    /// "Vibrato".
    std::vector<PedalSwitch> effectSwitches() const override;
    /// The swept delay.
    brellin::ValidGeneratorInput onboardEffects(const brellin::ValidGeneratorInput& input) override;
};

/// "Sixties Combo": an early-breakup combo whose power amp is pushed harder
/// (fixed drive 2.4, 4x), with the amp tremolo after the tone stack.
class SixtiesComboAmpPedal final : public AmpVoicePedal {
public:
    SixtiesComboAmpPedal(int inputBus, int outputBus);

    brellin::UIParam speed{this, "speed", 5.0};
    brellin::UIParam intensity{this, "intensity", 0.0};
    /// Off 0, On 1.
    brellin::UIParam tremoloEnabled{this, "tremoloEnabled", 1.0};

    static constexpr double grittyPowerDrive = 2.4;
    static constexpr PedalRange speedRange{0.5, 12.0};
    static constexpr PedalRange intensityRange{0.0, 1.0};

    std::string summaryText() const override;
    /// "Speed", "Intensity".
    std::vector<PedalKnob> signatureKnobs() const override;
    /// "Tremolo".
    std::vector<PedalSwitch> effectSwitches() const override;
    int powerAmpOversample() const override { return 4; }
    brellin::ValidGeneratorInput powerAmpDriveInput() override { return grittyPowerDrive; }
    /// The amp tremolo.
    brellin::ValidGeneratorInput onboardEffects(const brellin::ValidGeneratorInput& input) override;
};

}  // namespace fuzzmoor
