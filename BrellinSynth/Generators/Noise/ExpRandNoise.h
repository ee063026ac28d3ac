#pragma once
// Noise spread evenly over the logarithms between lo and hi, each kept at or
// above the smallest positive double. Where hi / lo would overflow (a lo of
// 0 among them), the logarithms are interpolated instead, so the values stay
// finite; wherever the ratio is finite they are the plain formula's.
//
//   auto pitches = std::make_shared<ExpRandNoise::Control>(ExpRandNoise::Parameters{.lo = 100.0, .hi = 1600.0, .seed =
//   7});
#include "BrellinSynth/Generators/Noise/DistributionNoise.h"

namespace brellin::ExpRandNoise {

struct Parameters {
    ValidGeneratorInput lo = 0.01;
    ValidGeneratorInput hi = 1.0;
    std::optional<std::uint64_t> seed{};
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Base : public DistributionNoise<Base, 2> {
public:
    using Parameters = ExpRandNoise::Parameters;

protected:
    Base(NoiseForm form, const Parameters& parameters);

private:
    friend DistributionNoise;

    double draw(const Inputs& in) noexcept { return _random.exponentialRange(in[0], in[1]); }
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

}  // namespace brellin::ExpRandNoise
