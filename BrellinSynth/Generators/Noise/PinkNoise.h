#pragma once
// Pink noise: white noise through a fixed filter of seven one-pole states,
// falling about 3 dB per octave across the audible band.
//
//   auto hiss = std::make_shared<PinkNoise::Audio>(PinkNoise::Parameters{.seed = 7, .mul = 0.2});
//
// States that decay below 1e-30 are flushed to 0 after each pull's last
// sample (never per sample), so a silent tail never reaches the slow
// denormal range. A block pulled in pieces therefore flushes more often than
// one pulled whole; that touches only states already below 1e-30, so on any
// ordinary run the two give the same bits.
#include "BrellinSynth/Generators/Noise/NoiseRates.h"

#include <array>

namespace brellin::PinkNoise {

using Parameters = SeededNoiseParameters;

class Base : public NoiseBase {
public:
    using Parameters = PinkNoise::Parameters;
    using FilterStates = std::array<double, 7>;

    /// b0 to b6, the last being the previous white term.
    const FilterStates& filterStates() const noexcept { return _b; }
    void setFilterStates(const FilterStates& states) noexcept { _b = states; }

protected:
    Base(NoiseForm form, const Parameters& parameters);

    void fillAudio(const SynthGraph& graph, int count, double* out) noexcept;
    double nextControlValue(const SynthGraph& graph, int count) noexcept;

private:
    void flushTinyStates() noexcept;

    FilterStates _b{};
};

class Audio final : public NoiseAudio<Base> {
public:
    using NoiseAudio::NoiseAudio;
};

/// The filter runs over one white value per pull.
class Control final : public NoiseControl<Base> {
public:
    using NoiseControl::NoiseControl;
};

}  // namespace brellin::PinkNoise
