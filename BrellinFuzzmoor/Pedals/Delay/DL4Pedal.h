#pragma once
// "DL4": one delay pedal with eight voices, chosen by its "Model" selector:
// tube, tape, analog, modulated analog, multi-head, sweep, lo-res and
// reverse. "Model" is read only while the graph is built (the selector
// rebuilds it), so a new model starts with empty lines; every other control
// is live.
//
// "Repeats" is a decay time: the seconds in which the repeats fall by 60 dB
// (in Reverse, 0.11875 x Repeats is the feedback, at most 0.95). "Mod" is the
// depth of the delay-time wobble in Tape and Analog Mod and the phaser's rate
// in Sweep.
#include "BrellinFuzzmoor/Pedals/Pedal.h"

namespace fuzzmoor {

class DL4Pedal final : public Pedal {
public:
    DL4Pedal(int inputBus, int outputBus);

    /// Seconds between repeats (a reversed segment's length in Reverse).
    brellin::UIParam time{this, "time", 0.4};
    /// Seconds in which the repeats fall to targetAmp.
    brellin::UIParam repeats{this, "repeats", 1.5};
    /// The low-pass's cut-off before each model's scale, Hz.
    brellin::UIParam tone{this, "tone", 6000.0};
    /// 0...1.
    brellin::UIParam mod{this, "mod", 0.3};
    /// The voice, 0 to 7 in the selector's order.
    brellin::UIParam model{this, "model", 0.0};

    static constexpr PedalRange timeRange{0.02, 2.0};
    static constexpr PedalRange repeatsRange{0.05, 8.0};
    static constexpr PedalRange toneRange{500.0, 12000.0};
    static constexpr PedalRange modRange{0.0, 1.0};

    static constexpr double maxDelayTime = 2.2;
    static constexpr double targetAmp = 0.001;
    static constexpr double filterQ = 0.707;
    static constexpr double tubeDrive = 2.0;
    static constexpr double tapeWowRate = 0.7;
    static constexpr double tapeWowDepth = 0.003;
    static constexpr double tapeToneScale = 0.8;
    static constexpr double analogToneScale = 0.5;
    static constexpr double analogDrive = 1.3;
    static constexpr double analogModRate = 1.6;
    static constexpr double analogModDepth = 0.0025;
    static constexpr double headBFraction = 0.5;
    static constexpr double headCFraction = 0.75;
    static constexpr double headGain = 0.2;
    static constexpr double repeatGain = 0.4;
    static constexpr double sweepRateMin = 0.05;
    static constexpr double sweepRateSpan = 1.45;
    static constexpr double sweepDepth = 0.8;
    static constexpr double sweepCenterFreq = 900.0;
    static constexpr double sweepFeedback = 0.3;
    static constexpr int sweepStages = 4;
    static constexpr double sweepInternalMix = 1.0;
    static constexpr int loResDownsample = 4;
    static constexpr double loResToneScale = 0.6;
    static constexpr double reverseFeedbackScale = 0.11875;
    static constexpr double reverseFeedbackMax = 0.95;
    static constexpr double reverseFadeTime = 0.004;

    std::string summary() const override;
    /// "Time", "Repeats", "Tone", "Mod".
    std::vector<PedalKnob> effectKnobs() const override;
    /// "Model": "Tube", "Tape", "Analog", "Analog Mod", "Multi-Head", "Sweep", "Lo-Res", "Reverse".
    std::vector<PedalSelectorKnob> effectSelectors() const override;
    /// "time".
    std::vector<TempoSyncableParam> tempoSyncableParams() const override;
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;
};

}  // namespace fuzzmoor
