#pragma once
// "Rotary": a rotating speaker, one rotor heard from two sides half a turn
// apart. The rotor's rate glides between the two speeds over Accel seconds
// (the lag's 60 dB time); each side is the input on a delay swept by the
// rotor (the Doppler wobble) times a gain swept by it (the throb), the gain
// at its peak when the delay is longest. A widener.
#include "BrellinFuzzmoor/Pedals/Pedal.h"

namespace fuzzmoor {

class RotaryPedal final : public Pedal {
public:
    RotaryPedal(int inputBus, int outputBus);

    /// 0...1: the Doppler sweep is depth x 0.8 ms, the throb depth x 0.8.
    brellin::UIParam depth{this, "depth", 0.7};
    /// Seconds the rotor takes to change speed.
    brellin::UIParam accel{this, "accel", 0.5};
    /// "Chorale" 0, "Tremolo" 1; values between give a rate between.
    brellin::UIParam speed{this, "speed", 0.0};

    static constexpr double slowRateHz = 0.8;
    static constexpr double fastRateHz = 6.5;
    static constexpr double fmDepthScale = 0.0008;
    static constexpr double amDepthScale = 0.4;
    static constexpr double baseDelayTime = 0.004;
    static constexpr double maxDelayTime = 0.02;
    static constexpr double leftPhase = 0.0;
    static constexpr double rightPhase = 0.5;
    static constexpr PedalRange depthRange{0.0, 1.0};
    static constexpr PedalRange accelRange{0.05, 3.0};
    static constexpr double speedChoraleValue = 0.0;
    static constexpr double speedTremoloValue = 1.0;

    PedalChannelKind channelKind() const override { return PedalChannelKind::widener; }
    std::string summary() const override;
    /// "Depth", "Accel".
    std::vector<PedalKnob> effectKnobs() const override;
    /// "Speed".
    std::vector<PedalSwitch> effectSwitches() const override;
    StereoSignal wideEffect(const brellin::ValidGeneratorInput& input) override;
};

}  // namespace fuzzmoor
