#pragma once
// Random bipolar impulses at an average density in impulses per second: as
// `Dust`, but an impulse's height is 2u - 1 for its draw u below
// p = density / sampleRate, so impulses lie between -1 and 2p - 1 (all of
// them negative below half the sample rate, and near -1 at low densities).
//
//   auto ticks = std::make_shared<Dust2::Audio>(Dust2::Parameters{.density = 20.0, .seed = 7});
#include "BrellinSynth/Generators/Noise/Dust.h"

namespace brellin::Dust2 {

using Parameters = Dust::Parameters;

class Base : public NoiseBase {
public:
    using Parameters = Dust2::Parameters;

protected:
    Base(NoiseForm form, const Parameters& parameters);

    void fillAudio(const SynthGraph& graph, int count, double* out) noexcept;
    double nextControlValue(const SynthGraph& graph, int count) noexcept {
        const double p = Dust::controlThreshold(_density, _densityIsGenerator, graph, count);
        const double u = nextUnit();
        return u < p ? u * 2.0 - 1.0 : 0.0;
    }

private:
    ValidGeneratorInput _density;
    bool _densityIsGenerator;
};

class Audio final : public NoiseAudio<Base> {
public:
    using NoiseAudio::NoiseAudio;
};

/// One draw per pull, ramped to.
class Control final : public NoiseControl<Base> {
public:
    using NoiseControl::NoiseControl;
};

}  // namespace brellin::Dust2
