#pragma once
// Noise uniform between lo and hi: u (hi - lo) + lo for a draw u in (0, 1].
// With lo above hi the values lie between hi and lo; nothing is reordered.
//
//   auto jitter = std::make_shared<UniformNoise::Control>(UniformNoise::Parameters{.lo = -0.1, .hi = 0.1, .seed = 7});
#include "BrellinSynth/Generators/Noise/DistributionNoise.h"

namespace brellin::UniformNoise {

struct Parameters {
    ValidGeneratorInput lo = 0.0;
    ValidGeneratorInput hi = 1.0;
    std::optional<std::uint64_t> seed{};
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Base : public DistributionNoise<Base, 2> {
public:
    using Parameters = UniformNoise::Parameters;

protected:
    Base(NoiseForm form, const Parameters& parameters);

private:
    friend DistributionNoise;

    double draw(const Inputs& in) noexcept { return _random.uniform(in[0], in[1]); }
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

}  // namespace brellin::UniformNoise
