#pragma once
// Brown noise: a random walk of steps up to 0.125 between walls at -1 and 1,
// falling about 6 dB per octave above a few hundred hertz. The walk sticks
// to a wall until a step points back (it is clamped, not reflected), which
// flattens the lowest octaves.
//
//   auto rumble = std::make_shared<BrownNoise::Audio>(BrownNoise::Parameters{.seed = 7});
#include "BrellinSynth/Generators/Noise/NoiseRates.h"

namespace brellin::BrownNoise {

using Parameters = SeededNoiseParameters;

class Base : public NoiseBase {
public:
    using Parameters = BrownNoise::Parameters;

    /// Where the walk stands, within -1...1.
    double position() const noexcept { return _prev; }
    void setPosition(double position) noexcept { _prev = position; }

protected:
    Base(NoiseForm form, const Parameters& parameters);

    void fillAudio(const SynthGraph& graph, int count, double* out) noexcept;
    double nextControlValue(const SynthGraph&, int) noexcept {
        _prev = walk(_prev, nextBipolar());
        return _prev;
    }

private:
    /// One step of at most 0.125 from `from`, held within the walls.
    static double walk(double from, double bipolar) noexcept;

    double _prev = 0.0;
};

class Audio final : public NoiseAudio<Base> {
public:
    using NoiseAudio::NoiseAudio;
};

/// One step per pull.
class Control final : public NoiseControl<Base> {
public:
    using NoiseControl::NoiseControl;
};

}  // namespace brellin::BrownNoise
