#pragma once
// Cauchy distributed noise around mean with the given spread (its
// magnitude): mostly near the mean with rare huge values. With posOnly, the
// magnitude of each value.
//
//   auto bursts = std::make_shared<CauchyNoise::Audio>(CauchyNoise::Parameters{.spread = 0.01, .seed = 7});
#include "BrellinSynth/Generators/Noise/DistributionNoise.h"

namespace brellin::CauchyNoise {

struct Parameters {
    ValidGeneratorInput mean = 0.0;
    ValidGeneratorInput spread = 1.0;
    bool posOnly = false;
    std::optional<std::uint64_t> seed{};
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Base : public DistributionNoise<Base, 2> {
public:
    using Parameters = CauchyNoise::Parameters;

protected:
    Base(NoiseForm form, const Parameters& parameters);

private:
    friend DistributionNoise;

    double draw(const Inputs& in) noexcept { return _random.cauchy(in[0], in[1], _posOnly); }
    bool _posOnly;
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

}  // namespace brellin::CauchyNoise
