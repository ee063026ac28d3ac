/*
 * The audio form runs its own loop in place of applyPerSample, which would pull the exponent
 * sample by sample too. The control form goes through controlTarget, so its ramp ends on a value
 * that already holds mul and add.
 */
#include "BrellinSynth/Generators/Math/Pow.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace brellin::Pow {

Audio::Audio(Parameters params) : AudioGenerator(1), Base(std::move(params)) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const InputSamples base = _first.readAllowingShortPull(graph, count, true);
    const double exponent = _second.floatValue(graph);
    const double* samples = base.pulledChannel(0);
    // A missing channel counts as 0 samples held and a longer pull is cut to count. With count 64
    // and 40 held, the last 24 outputs are pow(0, exponent): 0 for exponent 2, 1 for exponent 0.
    const int have = samples == nullptr ? 0 : std::min(count, base.pulled.length);
    double* out = _result.channel(0);
    for (int i = 0; i < have; ++i) out[i] = std::pow(samples[i], exponent);
    // Past the end of the base's pull the base reads 0.
    if (have < count) std::fill(out + have, out + count, std::pow(0.0, exponent));
    return finish(graph, count, _mulAdd);
}

Control::Control(Parameters params) : ControlGenerator(1), Base(std::move(params)) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double target = controlTarget(graph, [](double base, double exponent) { return std::pow(base, exponent); });
    fillScalarRampedResult(_result.view(), _previousOutputValue, target, count);
    return finish(graph, count);
}

}  // namespace brellin::Pow
