#pragma once
// "Ping-Pong": a stereo echo that crosses sides. Both inputs, averaged, feed
// one echo line on the left; the right side is the left one delayed once more,
// so every echo sounds left first and one time later on the right.
#include "BrellinFuzzmoor/Pedals/Pedal.h"

namespace fuzzmoor {

class PingPongDelayPedal final : public Pedal {
public:
    PingPongDelayPedal(int inputBus, int outputBus);

    /// Seconds between repeats, and from the left side to the right.
    brellin::UIParam time{this, "time", 0.3};
    /// Seconds in which the repeats fall to targetAmp.
    brellin::UIParam feedback{this, "feedback", 1.2};

    static constexpr double maxDelayTime = 5.0;
    static constexpr double targetAmp = 0.001;
    /// (left + right) x feedGain goes into the line: a mono lane's signal as it is.
    static constexpr double feedGain = 0.5;
    static constexpr PedalRange timeRange{0.05, 5.0};
    static constexpr PedalRange feedbackRange{0.05, 6.0};

    std::string summary() const override;
    PedalChannelKind channelKind() const override { return PedalChannelKind::stereoNative; }
    /// "Time", "Decay Time".
    std::vector<PedalKnob> effectKnobs() const override;
    /// "time".
    std::vector<TempoSyncableParam> tempoSyncableParams() const override;
    StereoSignal stereoEffect(const brellin::ValidGeneratorInput& left,
                              const brellin::ValidGeneratorInput& right) override;
};

}  // namespace fuzzmoor
