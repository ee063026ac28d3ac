#pragma once
// "Jazz Clean": the one stereo amp. A widener: the mono chain up to the sag
// feeds a two-tap chorus, and each of the chorus's sides gets its own cabinet
// convolution and output triode. With the chorus off both sides carry the
// same signal. A Dist channel cascades a second triode (read at build, so it
// rebuilds); a mono spring tank sits after the tone stack.
//
// Depth is a fraction of the chorus's 25 ms centre delay, over 0.0005...0.015
// as saved rigs hold it: a subtle sweep of at most +-0.375 ms.
#include "BrellinFuzzmoor/Pedals/Amps/AmpVoicePedal.h"

namespace fuzzmoor {

class JazzCleanAmpPedal final : public AmpVoicePedal {
public:
    JazzCleanAmpPedal(int inputBus, int outputBus);

    /// The spring tank's wet share, 0...1.
    brellin::UIParam reverb{this, "reverb", 0.2};
    /// Hz, 0.1...5.
    brellin::UIParam chorusRate{this, "chorusRate", 0.8};
    /// A fraction of the centre delay, 0.0005...0.015.
    brellin::UIParam chorusDepth{this, "chorusDepth", 0.005};
    /// Off 0, On 1: a 5 dB high shelf on the input.
    brellin::UIParam bright{this, "bright", 0.0};
    /// Off 0, On 1: the chorus's wet share is half of this.
    brellin::UIParam chorusEnabled{this, "chorusEnabled", 1.0};
    /// The Dist channel's dial, 1...11.
    brellin::UIParam drive{this, "drive", 7.11};
    /// "Clean" 0, "Dist" 1; read when the graph is built.
    brellin::UIParam channel{this, "channel", 0.0};

    static constexpr double brightFreqHz = 3000.0;
    static constexpr double brightMaxGainDb = 5.0;
    static constexpr double brightSlope = 0.9;
    static constexpr double chorusMixValue = 0.5;
    static constexpr double driveBias = 0.1;
    static constexpr double channelThreshold = 0.5;
    static constexpr PedalRange reverbRange{0.0, 1.0};
    static constexpr PedalRange chorusRateRange{0.1, 5.0};
    static constexpr PedalRange chorusDepthRange{0.0005, 0.015};
    static constexpr PedalRange driveRange{1.0, 11.0};

    static constexpr double chorusDelaySeconds = 0.025;
    static constexpr double chorusMaxDelaySeconds = 0.1;

    PedalChannelKind channelKind() const override { return PedalChannelKind::widener; }
    std::string summaryText() const override;
    /// "Reverb", "Rate", "Depth", "Drive".
    std::vector<PedalKnob> signatureKnobs() const override;
    /// "Bright", "Chorus", "Channel" (rebuilding).
    std::vector<PedalSwitch> effectSwitches() const override;
    /// The Bright shelf.
    brellin::ValidGeneratorInput inputShaping(const brellin::ValidGeneratorInput& input) override;
    /// The first triode, and on "Dist" a second one driven by Drive.
    brellin::ValidGeneratorInput preampStage(const brellin::ValidGeneratorInput& input) override;
    /// The spring tank.
    brellin::ValidGeneratorInput onboardEffects(const brellin::ValidGeneratorInput& input) override;
    /// The chain, the chorus, then a cabinet and an output stage per side.
    StereoSignal wideEffect(const brellin::ValidGeneratorInput& input) override;
};

}  // namespace fuzzmoor
