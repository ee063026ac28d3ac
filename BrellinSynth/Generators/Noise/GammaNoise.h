#pragma once
// Gamma distributed noise of the given shape and scale 1 (mean = shape).
// Shapes at or below the smallest positive double, and NaN, draw as that
// shape, giving values of almost always 0. Each value takes as many steps
// of the state as the rejection needs.
//
//   auto grains = std::make_shared<GammaNoise::Audio>(GammaNoise::Parameters{.shape = 2.0, .seed = 7});
#include "BrellinSynth/Generators/Noise/DistributionNoise.h"

namespace brellin::GammaNoise {

struct Parameters {
    ValidGeneratorInput shape = 1.0;
    std::optional<std::uint64_t> seed{};
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Base : public DistributionNoise<Base, 1> {
public:
    using Parameters = GammaNoise::Parameters;

protected:
    Base(NoiseForm form, const Parameters& parameters);

private:
    friend DistributionNoise;

    double draw(const Inputs& in) noexcept { return _random.gamma(in[0]); }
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

}  // namespace brellin::GammaNoise
