#pragma once
// Asymmetric Laplace noise: 70 % of the values negative, exponentially
// spread with mean magnitude d / 0.7; the rest positive with mean d / 0.3.
//
//   auto lopsided = std::make_shared<ALaplaceNoise::Audio>(ALaplaceNoise::Parameters{.dispersion = 0.1, .seed = 7});
#include "BrellinSynth/Generators/Noise/DistributionNoise.h"

namespace brellin::ALaplaceNoise {

struct Parameters {
    ValidGeneratorInput dispersion = 1.0;
    std::optional<std::uint64_t> seed{};
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Base : public DistributionNoise<Base, 1> {
public:
    using Parameters = ALaplaceNoise::Parameters;

protected:
    Base(NoiseForm form, const Parameters& parameters);

private:
    friend DistributionNoise;

    double draw(const Inputs& in) noexcept { return _random.asymmetricLaplace(in[0]); }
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

}  // namespace brellin::ALaplaceNoise
