#pragma once
// Normally distributed noise by the Box-Muller form: two steps of the state
// per value. A deviation of 0 gives the mean (the deviation is taken as a
// magnitude, at least the smallest positive double).
//
//   auto drift = std::make_shared<GaussNoise::Control>(GaussNoise::Parameters{.dev = 0.2, .mean = 1.0, .seed = 7});
#include "BrellinSynth/Generators/Noise/DistributionNoise.h"

namespace brellin::GaussNoise {

struct Parameters {
    ValidGeneratorInput dev = 1.0;
    ValidGeneratorInput mean = 0.0;
    std::optional<std::uint64_t> seed{};
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Base : public DistributionNoise<Base, 2> {
public:
    using Parameters = GaussNoise::Parameters;

protected:
    Base(NoiseForm form, const Parameters& parameters);

private:
    friend DistributionNoise;

    double draw(const Inputs& in) noexcept { return _random.gauss(in[1], in[0]); }
};

/// A value per sample.
class Audio final : public NoiseAudio<Base> {
public:
    using NoiseAudio::NoiseAudio;
};

/// One value per pull, ramped to.
class Control final : public NoiseControl<Base> {
public:
    using NoiseControl::NoiseControl;
};

}  // namespace brellin::GaussNoise
