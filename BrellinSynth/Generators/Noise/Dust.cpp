/*
 * Compares uniform draws with a threshold derived from the density, held for the pull. Dust2 uses
 * the same two threshold functions.
 */
#include "BrellinSynth/Generators/Noise/Dust.h"

#include "BrellinSynth/Graph/GraphEngine.h"

namespace brellin::Dust {

// A density of 480 at 48000 Hz gives 0.01.
double audioThreshold(const ValidGeneratorInput& density, const SynthGraph& graph) {
    return density.floatValue(graph) / graph.engine->sampleRate();
}

double controlThreshold(const ValidGeneratorInput& density, bool isGenerator, const SynthGraph& graph, int count) {
    return firstGeneratorSampleOrFloat(density, isGenerator, graph, count) / graph.engine->sampleRate();
}

// _densityIsGenerator reads the resolved _density, so _density must stay declared before it.
Base::Base(NoiseForm form, const Parameters& parameters)
    : NoiseBase(noiseSeedConstants(NoiseClass::dust, form), parameters.seed, parameters.mul, parameters.add),
      _density(parameters.density.resolved()),
      _densityIsGenerator(_density.isGenerator()) {}

void Base::fillAudio(const SynthGraph& graph, int count, double* out) noexcept {
    const double p = audioThreshold(_density, graph);
    for (int i = 0; i < count; ++i) {
        // Drawn before the comparison, so the density never shifts the random sequence.
        const double u = nextUnit();
        out[i] = u < p ? u : 0.0;
    }
}

}  // namespace brellin::Dust
