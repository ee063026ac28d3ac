#pragma once
// "Chorus": a widener. Each side is the input on a delay line swept by a sine
// LFO around 12 ms, the right side's LFO half a cycle behind the left's, so
// the two sides are always detuned against each other.
#include "BrellinFuzzmoor/Pedals/Pedal.h"

namespace fuzzmoor {

class ChorusPedal final : public Pedal {
public:
    ChorusPedal(int inputBus, int outputBus);

    /// Hz.
    brellin::UIParam rate{this, "rate", 0.8};
    /// Seconds either side of the base delay.
    brellin::UIParam depth{this, "depth", 0.003};

    static constexpr double baseDelayTime = 0.012;
    static constexpr double maxDelayTime = 0.03;
    static constexpr double leftPhase = 0.0;
    static constexpr double rightPhase = 0.5;
    static constexpr PedalRange rateRange{0.05, 6.0};
    static constexpr PedalRange depthRange{0.0005, 0.008};

    PedalChannelKind channelKind() const override { return PedalChannelKind::widener; }
    std::string summary() const override;
    /// "Rate", "Depth".
    std::vector<PedalKnob> effectKnobs() const override;
    /// "rate".
    std::vector<TempoSyncableParam> tempoSyncableParams() const override;
    StereoSignal wideEffect(const brellin::ValidGeneratorInput& input) override;
};

}  // namespace fuzzmoor
