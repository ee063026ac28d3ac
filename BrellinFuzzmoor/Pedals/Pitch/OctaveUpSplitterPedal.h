#pragma once
// "Octave Splitter": a widener. The right side is an octave above the note,
// made by full-wave rectification: twice the input's magnitude, its DC
// blocked, driven into tanh and trimmed, then through a tone filter. The left
// side is the dry input, whatever the mix: the mix blends the dry signal into
// the right side only.
#include "BrellinFuzzmoor/Pedals/Pedal.h"

namespace fuzzmoor {

class OctaveUpSplitterPedal final : public Pedal {
public:
    OctaveUpSplitterPedal(int inputBus, int outputBus);

    brellin::UIParam drive{this, "drive", 12.0};
    /// Hz.
    brellin::UIParam tone{this, "tone", 4000.0};

    static constexpr double rectifyGain = 2.0;
    static constexpr double dcBlockFreq = 30.0;
    static constexpr double toneQ = 0.707;
    static constexpr double dcBlockQ = 0.707;
    static constexpr double outputTrim = 0.6;
    static constexpr PedalRange driveRange{1.0, 40.0};
    static constexpr PedalRange toneRange{500.0, 8000.0};

    PedalChannelKind channelKind() const override { return PedalChannelKind::widener; }
    std::string summary() const override;
    /// "Drive", "Tone".
    std::vector<PedalKnob> effectKnobs() const override;
    StereoSignal wideEffect(const brellin::ValidGeneratorInput& input) override;
};

}  // namespace fuzzmoor
