#pragma once
// Beta distributed noise between lo and hi: X / (X + Y) of two gamma draws
// with shapes alpha and beta (each at least 1e-6), X first.
//
//   auto skew = std::make_shared<BetaRandNoise::Audio>(BetaRandNoise::Parameters{.alpha = 2.0, .beta = 5.0, .seed =
//   7});
#include "BrellinSynth/Generators/Noise/DistributionNoise.h"

#include <algorithm>

namespace brellin::BetaRandNoise {

struct Parameters {
    ValidGeneratorInput lo = 0.0;
    ValidGeneratorInput hi = 1.0;
    ValidGeneratorInput alpha = 2.0;
    ValidGeneratorInput beta = 2.0;
    std::optional<std::uint64_t> seed{};
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Base : public DistributionNoise<Base, 4> {
public:
    using Parameters = BetaRandNoise::Parameters;

protected:
    Base(NoiseForm form, const Parameters& parameters);

private:
    friend DistributionNoise;

    double draw(const Inputs& in) noexcept {
        const double x = _random.gamma(std::max(in[2], 1e-6));
        const double y = _random.gamma(std::max(in[3], 1e-6));
        return x / std::max(y + x, BrellinRandom::tiny) * (in[1] - in[0]) + in[0];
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

}  // namespace brellin::BetaRandNoise
