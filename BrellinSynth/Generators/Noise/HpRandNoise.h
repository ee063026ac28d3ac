#pragma once
// Noise between lo and hi leaning towards hi: hi - u^2 (hi - lo).
//
//   auto high = std::make_shared<HpRandNoise::Audio>(HpRandNoise::Parameters{.lo = 0.0, .hi = 1.0, .seed = 7});
#include "BrellinSynth/Generators/Noise/DistributionNoise.h"

namespace brellin::HpRandNoise {

struct Parameters {
    ValidGeneratorInput lo = 0.0;
    ValidGeneratorInput hi = 1.0;
    std::optional<std::uint64_t> seed{};
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Base : public DistributionNoise<Base, 2> {
public:
    using Parameters = HpRandNoise::Parameters;

protected:
    Base(NoiseForm form, const Parameters& parameters);

private:
    friend DistributionNoise;

    double draw(const Inputs& in) noexcept { return _random.highBiased(in[0], in[1]); }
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

}  // namespace brellin::HpRandNoise
