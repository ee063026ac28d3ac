#pragma once
// Gray noise: a 32-bit counter one random bit of which flips per value, read
// as a fraction of 2^31 - 1. Its spectrum is strong in the lows and full of
// the counter's steps.
//
//   auto grit = std::make_shared<GrayNoise::Audio>(GrayNoise::Parameters{.seed = 7});
#include "BrellinSynth/Generators/Noise/NoiseRates.h"

#include <cstdint>

namespace brellin::GrayNoise {

using Parameters = SeededNoiseParameters;

class Base : public NoiseBase {
public:
    using Parameters = GrayNoise::Parameters;

    std::int32_t counter() const noexcept { return _counter; }
    void setCounter(std::int32_t counter) noexcept { _counter = counter; }

protected:
    Base(NoiseForm form, const Parameters& parameters);

    void fillAudio(const SynthGraph&, int count, double* out) noexcept {
        for (int i = 0; i < count; ++i) out[i] = nextValue();
    }
    double nextControlValue(const SynthGraph&, int) noexcept { return nextValue(); }

private:
    double nextValue() noexcept;

    std::int32_t _counter = 0;
};

class Audio final : public NoiseAudio<Base> {
public:
    using NoiseAudio::NoiseAudio;
};

/// One bit flip per pull.
class Control final : public NoiseControl<Base> {
public:
    using NoiseControl::NoiseControl;
};

}  // namespace brellin::GrayNoise
