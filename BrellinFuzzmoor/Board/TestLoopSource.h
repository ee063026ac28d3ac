#pragma once
// The built-in test signal, so that a rig can be heard and tuned without an
// instrument: a plucked string that arpeggiates 82.41, 110, 146.83 and 196 Hz
// at three plucks a second, the first pluck on the first sample. The exciter
// noise has a fixed seed, so every instance at one sample rate plays the same
// samples, and a new source starts again from the first pitch.
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Engine/Parameters/UIParam.h"

#include <array>
#include <cstdint>
#include <memory>

namespace fuzzmoor {

class TestLoopSource final : public brellin::SynthesizerBase {
public:
    struct Parameters {
        /// The audio bus the signal is summed into.
        int targetBus = 0;
        /// Hz; sizes and tunes the string.
        double sampleRate = 48000.0;
    };

    static constexpr double initialAmplitude = 0.25;
    static constexpr std::array<double, 4> arpeggioPitches{82.41, 110.0, 146.83, 196.0};
    /// Plucks a second.
    static constexpr double pluckRate = 3.0;
    static constexpr double feedback = 0.99;
    /// The string's loop filter coefficient.
    static constexpr double damping = 0.5;
    /// Seconds: the longest period the string holds, room for the lowest pitch.
    static constexpr double maxDelayTime = 0.05;
    static constexpr std::uint64_t exciterSeed = 0x5E1EC7ED5017C35Aull;

    /// Main thread. The caller adds it to the engine.
    explicit TestLoopSource(Parameters parameters);

    int targetBus() const { return _targetBus; }
    double sampleRate() const { return _sampleRate; }

    /// The output gain, registered as "amplitude": the only live parameter. Main thread.
    double amplitude() const;
    void setAmplitude(double value);
    const std::shared_ptr<brellin::UIParamNode>& amplitudeNode() const { return _amplitude.node(); }

    void build() override;

private:
    brellin::UIParam _amplitude{this, "_amplitude", initialAmplitude};
    const int _targetBus;
    const double _sampleRate;
};

}  // namespace fuzzmoor
