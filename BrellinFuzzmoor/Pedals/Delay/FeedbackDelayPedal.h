#pragma once
// "Feedback Delay": a dub echo whose repeats leave the line through a tone
// low-pass. The repeats inside the line stay unfiltered: every echo is the
// one low-pass away from the line, however many times it went round.
#include "BrellinFuzzmoor/Pedals/Pedal.h"

namespace fuzzmoor {

class FeedbackDelayPedal final : public Pedal {
public:
    FeedbackDelayPedal(int inputBus, int outputBus);

    /// Seconds between repeats.
    brellin::UIParam time{this, "time", 0.3};
    /// Seconds in which the repeats fall to targetAmp.
    brellin::UIParam feedback{this, "feedback", 2.5};
    /// The low-pass's cut-off, Hz.
    brellin::UIParam tone{this, "tone", 4000.0};

    static constexpr double maxDelayTime = 5.0;
    static constexpr double targetAmp = 0.001;
    static constexpr double toneQ = 0.707;
    static constexpr PedalRange timeRange{0.02, 5.0};
    static constexpr PedalRange feedbackRange{0.1, 8.0};
    static constexpr PedalRange toneRange{500.0, 8000.0};

    std::string summary() const override;
    /// "Time", "Decay Time", "Tone".
    std::vector<PedalKnob> effectKnobs() const override;
    /// "time".
    std::vector<TempoSyncableParam> tempoSyncableParams() const override;
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;
};

}  // namespace fuzzmoor
