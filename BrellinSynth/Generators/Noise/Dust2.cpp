/*
 * Draws as Dust does, with its thresholds, but maps each accepted draw to a bipolar height.
 */
#include "BrellinSynth/Generators/Noise/Dust2.h"

namespace brellin::Dust2 {

Base::Base(NoiseForm form, const Parameters& parameters)
    : NoiseBase(noiseSeedConstants(NoiseClass::dust2, form), parameters.seed, parameters.mul, parameters.add),
      _density(parameters.density.resolved()),
      _densityIsGenerator(_density.isGenerator()) {}

void Base::fillAudio(const SynthGraph& graph, int count, double* out) noexcept {
    const double p = Dust::audioThreshold(_density, graph);
    for (int i = 0; i < count; ++i) {
        const double u = nextUnit();
        // With p = 0.01, a draw of 0.004 gives -0.992, and a draw of 0.5 gives 0.
        out[i] = u < p ? u * 2.0 - 1.0 : 0.0;
    }
}

}  // namespace brellin::Dust2
