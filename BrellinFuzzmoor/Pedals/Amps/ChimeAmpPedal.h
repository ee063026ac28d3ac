#pragma once
// The chime family: the vox tone stack and a Cut control, a low-pass after
// the power amp that closes from 9000 Hz at Cut 0 to 2500 Hz at Cut 1.
// "Chime" is both a kind and the base of three smaller or cleaner models;
// "Chime Top Boost" repeats the Cut filter beside a Brilliant switch and a
// tremolo, on the shared amp chain directly.
#include "BrellinFuzzmoor/Pedals/Amps/AmpVoicePedal.h"

namespace fuzzmoor {

class ChimeAmpPedal : public AmpVoicePedal {
public:
    /// "Chime".
    ChimeAmpPedal(int inputBus, int outputBus);

    /// 0 leaves the open low-pass, 1 the dark one, linear in Hz between.
    brellin::UIParam cut{this, "cut", 0.2};

    static constexpr double cutOpenHz = 9000.0;
    static constexpr double cutDarkHz = 2500.0;
    static constexpr double cutQ = 0.707;

    brellin::ToneStackModel toneStackModel() const final { return brellin::ToneStackModel::vox; }
    std::string summaryText() const override;
    /// "Cut".
    std::vector<PedalKnob> signatureKnobs() const final;
    /// The Cut low-pass.
    brellin::ValidGeneratorInput shapeVoice(const brellin::ValidGeneratorInput& input) final;

protected:
    /// A model of the family names itself and writes its own initial values.
    explicit ChimeAmpPedal(const Parameters& parameters) : AmpVoicePedal(parameters) {}
};

/// "Chime Baby": a tiny practice combo, its power amp pushed hardest.
class ChimeBabyAmpPedal final : public ChimeAmpPedal {
public:
    ChimeBabyAmpPedal(int inputBus, int outputBus);
    static constexpr double babyPowerDrive = 2.5;
    std::string summaryText() const override;
    brellin::ValidGeneratorInput powerAmpDriveInput() override { return babyPowerDrive; }
    int powerAmpOversample() const override { return 4; }
};

/// "Chime 15": a 1×12 combo that breaks up earlier than the Chime.
class ChimeFifteenAmpPedal final : public ChimeAmpPedal {
public:
    ChimeFifteenAmpPedal(int inputBus, int outputBus);
    static constexpr double fifteenPowerDrive = 2.0;
    std::string summaryText() const override;
    brellin::ValidGeneratorInput powerAmpDriveInput() override { return fifteenPowerDrive; }
    int powerAmpOversample() const override { return 4; }
};

/// "Chime Normal": the other channel, rounder and with more headroom.
class ChimeNormalAmpPedal final : public ChimeAmpPedal {
public:
    ChimeNormalAmpPedal(int inputBus, int outputBus);
    std::string summaryText() const override;
};

/// "Chime Top Boost": the Cut filter, a Brilliant shelf on the input and a
/// tremolo after the tone stack.
class ChimeTopBoostAmpPedal final : public AmpVoicePedal {
public:
    ChimeTopBoostAmpPedal(int inputBus, int outputBus);

    brellin::UIParam cut{this, "cut", 0.2};
    /// Tremolo rate in Hz.
    brellin::UIParam speed{this, "speed", 4.0};
    /// Tremolo depth: 1 swings the level between silence and full.
    brellin::UIParam intensity{this, "intensity", 0.0};
    /// Off 0, On 1: a 6 dB high shelf on the input.
    brellin::UIParam brilliant{this, "brilliant", 0.0};
    /// Off 0, On 1.
    brellin::UIParam tremoloEnabled{this, "tremoloEnabled", 1.0};

    static constexpr double cutOpenHz = ChimeAmpPedal::cutOpenHz;
    static constexpr double cutDarkHz = ChimeAmpPedal::cutDarkHz;
    static constexpr double cutQ = ChimeAmpPedal::cutQ;
    static constexpr double brilliantFreqHz = 4000.0;
    static constexpr double brilliantMaxGainDb = 6.0;
    static constexpr double brilliantSlope = 0.7;
    static constexpr PedalRange cutRange{0.0, 1.0};
    static constexpr PedalRange speedRange{0.5, 12.0};
    static constexpr PedalRange intensityRange{0.0, 1.0};

    brellin::ToneStackModel toneStackModel() const override { return brellin::ToneStackModel::vox; }
    std::string summaryText() const override;
    /// "Cut", "Speed", "Intensity".
    std::vector<PedalKnob> signatureKnobs() const override;
    /// "Brilliant", "Tremolo".
    std::vector<PedalSwitch> effectSwitches() const override;
    /// The Brilliant shelf.
    brellin::ValidGeneratorInput inputShaping(const brellin::ValidGeneratorInput& input) override;
    /// The tremolo.
    brellin::ValidGeneratorInput onboardEffects(const brellin::ValidGeneratorInput& input) override;
    /// The Cut low-pass.
    brellin::ValidGeneratorInput shapeVoice(const brellin::ValidGeneratorInput& input) override;
};

}  // namespace fuzzmoor
