#pragma once
// Logistic distributed noise around 0 of the given dispersion (its magnitude).
// The draw is kept below 1, so no value is infinite.
//
//   auto tails = std::make_shared<LogisticNoise::Audio>(LogisticNoise::Parameters{.dispersion = 0.1, .seed = 7});
#include "BrellinSynth/Generators/Noise/DistributionNoise.h"

namespace brellin::LogisticNoise {

struct Parameters {
    ValidGeneratorInput dispersion = 1.0;
    std::optional<std::uint64_t> seed{};
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Base : public DistributionNoise<Base, 1> {
public:
    using Parameters = LogisticNoise::Parameters;

protected:
    Base(NoiseForm form, const Parameters& parameters);

private:
    friend DistributionNoise;

    double draw(const Inputs& in) noexcept { return _random.logistic(in[0]); }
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

}  // namespace brellin::LogisticNoise
