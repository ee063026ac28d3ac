#pragma once
// Exponentially distributed noise, -ln(u) / density: mean 1 / density.
// A density at or below 0, or NaN, gives 0 (the draw is still taken): the
// formula's floor would make every value overflow to infinity.
//
//   auto gaps = std::make_shared<ExponentialNoise::Audio>(ExponentialNoise::Parameters{.density = 4.0, .seed = 7});
#include "BrellinSynth/Generators/Noise/DistributionNoise.h"

namespace brellin::ExponentialNoise {

struct Parameters {
    ValidGeneratorInput density = 1.0;
    std::optional<std::uint64_t> seed{};
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Base : public DistributionNoise<Base, 1> {
public:
    using Parameters = ExponentialNoise::Parameters;

protected:
    Base(NoiseForm form, const Parameters& parameters);

private:
    friend DistributionNoise;

    double draw(const Inputs& in) noexcept {
        if (!(in[0] > 0.0)) {
            _random.unit();
            return 0.0;
        }
        return _random.exponential(in[0]);
    }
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

}  // namespace brellin::ExponentialNoise
