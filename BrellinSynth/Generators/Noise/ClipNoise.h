#pragma once
// Clipped noise: exactly -1 or +1 at random, the loudest noise for its peak.
//
//   auto clicks = std::make_shared<ClipNoise::Audio>(ClipNoise::Parameters{.seed = 7, .mul = 0.1});
#include "BrellinSynth/Generators/Noise/NoiseRates.h"

namespace brellin::ClipNoise {

using Parameters = SeededNoiseParameters;

class Base : public NoiseBase {
public:
    using Parameters = ClipNoise::Parameters;

protected:
    Base(NoiseForm form, const Parameters& parameters);

    /// A draw of exactly 0 counts as positive.
    double nextValue() noexcept { return nextBipolar() < 0.0 ? -1.0 : 1.0; }
    void fillAudio(const SynthGraph&, int count, double* out) noexcept {
        for (int i = 0; i < count; ++i) out[i] = nextValue();
    }
    double nextControlValue(const SynthGraph&, int) noexcept { return nextValue(); }
};

class Audio final : public NoiseAudio<Base> {
public:
    using NoiseAudio::NoiseAudio;
};

/// One value per pull, ramped to from the last.
class Control final : public NoiseControl<Base> {
public:
    using NoiseControl::NoiseControl;
};

}  // namespace brellin::ClipNoise
