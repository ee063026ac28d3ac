#pragma once
// Arcsine distributed noise within +-|dispersion|: most values near the edges.
//
//   auto edges = std::make_shared<ArcsinNoise::Audio>(ArcsinNoise::Parameters{.dispersion = 1.0, .seed = 7});
#include "BrellinSynth/Generators/Noise/DistributionNoise.h"

namespace brellin::ArcsinNoise {

struct Parameters {
    ValidGeneratorInput dispersion = 1.0;
    std::optional<std::uint64_t> seed{};
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Base : public DistributionNoise<Base, 1> {
public:
    using Parameters = ArcsinNoise::Parameters;

protected:
    Base(NoiseForm form, const Parameters& parameters);

private:
    friend DistributionNoise;

    double draw(const Inputs& in) noexcept { return _random.arcsin(in[0]); }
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

}  // namespace brellin::ArcsinNoise
