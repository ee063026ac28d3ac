/*
 * Gives the oscillators their common steps: reading a frequency input for a block, ramping a
 * control value, and bringing a phase in cycles into 0 ..< 1. The audio reading keeps a pointer
 * into the pulled samples rather than a copy, so it serves only the block it was read for.
 */
#include "BrellinSynth/Generators/Oscillators/OscillatorBase.h"

#include "BrellinSynth/Graph/GeneratorHelpers.h"

#include <algorithm>
#include <cmath>

namespace brellin {

BlockFrequency readBlockFrequency(const ValidGeneratorInput& input, bool isGenerator, const SynthGraph& graph,
                                  int count) {
    const InputSamples read = input.readAllowingShortPull(graph, count, isGenerator);
    if (read.isScalar) return BlockFrequency{nullptr, 0, read.scalar};
    // The length is capped at count, and BlockFrequency::at gives 0 for samples past a shorter
    // pull.
    if (const double* samples = read.pulledChannel(0))
        return BlockFrequency{samples, std::min(count, read.pulled.length), 0.0};
    return BlockFrequency{nullptr, 0, 0.0};
}

double readControlFrequency(const ValidGeneratorInput& input, bool isGenerator, const SynthGraph& graph, int count) {
    return firstGeneratorSampleOrFloat(input, isGenerator, graph, count);
}

void rampToBlockValue(BlockResult into, double value, double& rampTarget, double& previousOutputValue,
                      const MulAddSpec& mulAdd, const SynthGraph& graph, int count) {
    // The old target is saved before it is overwritten, as it is where this ramp starts.
    const double from = rampTarget;
    rampTarget = value;
    if (count < 1) return;
    previousOutputValue = fillRampedResult(into, from, value, mulAdd, graph, count);
}

double OscillatorBase::startPhase(double phase) {
    if (!std::isfinite(phase)) return 0.0;
    double p = phase - std::trunc(phase);
    if (p < 0.0) p += 1.0;
    // A fraction just below 0 rounds up to 1 when lifted.
    return p < 1.0 ? p : 0.0;
}

double OscillatorBase::wrappedCyclePhase(double p) {
    // Serves phases beyond one cycle out: -1.25 leaves -0.25, which is lifted to 0.75.
    p -= std::trunc(p);
    if (p < 0.0) p += 1.0;
    return p < 1.0 ? p : 0.0;
}

OscillatorBase::OscillatorBase(const ValidGeneratorInput& freq, double phase, const ValidGeneratorInput& mul,
                               const ValidGeneratorInput& add)
    : _freqInput(freq.resolved()),
      _freqIsGenerator(_freqInput.isGenerator()),
      _phase(startPhase(phase)),
      _mulAdd(mul, add) {}

}  // namespace brellin
