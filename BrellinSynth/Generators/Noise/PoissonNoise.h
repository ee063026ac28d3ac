#pragma once
// Poisson distributed counts of the given mean, as doubles. Means above 30
// draw as 30, means at or below 0.001 (and NaN) as 0.001. Each value takes
// about mean + 1 steps of the state.
//
//   auto counts = std::make_shared<PoissonNoise::Audio>(PoissonNoise::Parameters{.mean = 3.0, .seed = 7});
#include "BrellinSynth/Generators/Noise/DistributionNoise.h"

namespace brellin::PoissonNoise {

struct Parameters {
    ValidGeneratorInput mean = 1.0;
    std::optional<std::uint64_t> seed{};
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Base : public DistributionNoise<Base, 1> {
public:
    using Parameters = PoissonNoise::Parameters;

protected:
    Base(NoiseForm form, const Parameters& parameters);

    /// The limit of the product loop once per pull, the loop per sample.
    void fillAudio(const SynthGraph& graph, int count, double* out) noexcept {
        const double limit = BrellinRandom::poissonLimit(readInputs(graph)[0]);
        for (int i = 0; i < count; ++i) out[i] = _random.poissonBelow(limit);
    }

private:
    friend DistributionNoise;

    double draw(const Inputs& in) noexcept { return _random.poisson(in[0]); }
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

}  // namespace brellin::PoissonNoise
