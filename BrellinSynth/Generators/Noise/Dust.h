#pragma once
// Random unipolar impulses at an average density in impulses per second.
// Each sample draws u in (0, 1]; an impulse falls when u is below
// p = density / sampleRate, and its height is u itself, not 1: impulses lie
// between 0 and p, so they are low at low densities (at 10 per second and
// 48 kHz none is above 0.00021). Scale with mul for the height you want.
//
//   auto rain = std::make_shared<Dust::Audio>(Dust::Parameters{.density = 20.0, .seed = 7, .mul = 2000.0});
//
// A density of 0 or below gives silence; at or above the sample rate every
// sample is an impulse. The state advances one draw per sample either way.
#include "BrellinSynth/Generators/Noise/NoiseRates.h"

namespace brellin::Dust {

struct Parameters {
    /// Impulses per second, read once per pull.
    ValidGeneratorInput density = 0.0;
    std::optional<std::uint64_t> seed{};
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

/// The chance of an impulse per sample. The audio forms read the density
/// with floatValue; the control forms read a generator's first sample of the pull.
double audioThreshold(const ValidGeneratorInput& density, const SynthGraph& graph);
double controlThreshold(const ValidGeneratorInput& density, bool isGenerator, const SynthGraph& graph, int count);

class Base : public NoiseBase {
public:
    using Parameters = Dust::Parameters;

protected:
    Base(NoiseForm form, const Parameters& parameters);

    void fillAudio(const SynthGraph& graph, int count, double* out) noexcept;
    double nextControlValue(const SynthGraph& graph, int count) noexcept {
        const double p = controlThreshold(_density, _densityIsGenerator, graph, count);
        const double u = nextUnit();
        return u < p ? u : 0.0;
    }

private:
    ValidGeneratorInput _density;
    bool _densityIsGenerator;
};

class Audio final : public NoiseAudio<Base> {
public:
    using NoiseAudio::NoiseAudio;
};

/// One draw per pull: an impulse is reached by a ramp over the pull, and the
/// next pull ramps on to its own value, usually 0.
class Control final : public NoiseControl<Base> {
public:
    using NoiseControl::NoiseControl;
};

}  // namespace brellin::Dust
