#pragma once
// Noise between lo and hi leaning towards lo: u^2 (hi - lo) + lo.
//
//   auto low = std::make_shared<LpRandNoise::Audio>(LpRandNoise::Parameters{.lo = 0.0, .hi = 1.0, .seed = 7});
#include "BrellinSynth/Generators/Noise/DistributionNoise.h"

namespace brellin::LpRandNoise {

struct Parameters {
    ValidGeneratorInput lo = 0.0;
    ValidGeneratorInput hi = 1.0;
    std::optional<std::uint64_t> seed{};
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Base : public DistributionNoise<Base, 2> {
public:
    using Parameters = LpRandNoise::Parameters;

protected:
    Base(NoiseForm form, const Parameters& parameters);

private:
    friend DistributionNoise;

    double draw(const Inputs& in) noexcept { return _random.lowBiased(in[0], in[1]); }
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

}  // namespace brellin::LpRandNoise
