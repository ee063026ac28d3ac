/*
 * Reads the frequency input for an audio pull or a control compute, and splits an advanced phase
 * into the whole periods to draw and the fraction to keep.
 */
#include "BrellinSynth/Generators/Noise/LFNoiseBase.h"

#include "BrellinSynth/Graph/GraphEngine.h"

#include <algorithm>
#include <cmath>

namespace brellin {

LFNoiseBase::LFNoiseBase(NoiseClass noiseClass, NoiseForm form, const LFNoiseParameters& parameters)
    : NoiseBase(noiseSeedConstants(noiseClass, form), parameters.seed, parameters.mul, parameters.add),
      _freq(parameters.freq.resolved()),
      _freqIsGenerator(_freq.isGenerator()) {}

GeneratorOrScalar LFNoiseBase::readAudioFrequency(const SynthGraph& graph, int count) const {
    GeneratorOrScalar f = resolveGeneratorOrScalar(_freq, _freqIsGenerator, graph, count);
    // A generator that returns no channel is read as a constant.
    if (_freqIsGenerator && f.samples == nullptr) f.scalar = _freq.floatValue(graph);
    return f;
}

double LFNoiseBase::readControlFrequency(const SynthGraph& graph, int count) const {
    const double f = firstGeneratorSampleOrFloat(_freq, _freqIsGenerator, graph, count);
    // NaN fails this comparison too, so neither it nor a negative frequency moves the phase.
    return f > 0.0 ? f : 0.0;
}

std::uint64_t takeWholePeriods(double& phase, int count) noexcept {
    if (!std::isfinite(phase)) {
        phase = 0.0;
        return static_cast<std::uint64_t>(std::max(count, 0));
    }
    // A phase of 2.75 with count 64 returns 2 and keeps 0.75.
    const double whole = std::floor(phase);
    phase -= whole;
    // The limit comes before the cast because converting a double beyond the 64-bit range is
    // undefined.
    return static_cast<std::uint64_t>(std::min(whole, static_cast<double>(std::max(count, 0))));
}

double lfNoiseSampleRate(const SynthGraph& graph) noexcept { return graph.engine->sampleRate(); }

}  // namespace brellin
