/*
 * Gives a signal's change per second, sample by sample in run and once per compute in Control.
 * Both keep the last value read in _prevSample, so a difference also spans the border between two
 * pulls.
 */
#include "BrellinSynth/Generators/Analysis/Slope.h"

#include "BrellinSynth/Graph/GeneratorHelpers.h"

namespace brellin::Slope {

Base::Base(const Parameters& parameters)
    : _input(parameters.in.resolved()),
      _inputIsGenerator(_input.isGenerator()),
      _mulAdd(parameters.mul, parameters.add) {}

double Base::run(const SynthGraph& graph, int count, double* out) {
    // An empty pull leaves the state alone and keeps x[count - 1] within range.
    if (count <= 0) return 0.0;
    const double* x = triggers::pulledOrSilence(_input, graph, count);
    const double rate = graph.engine->sampleRate();
    out[0] = _initialized ? (x[0] - _prevSample) * rate : 0.0;
    for (int i = 1; i < count; ++i) out[i] = (x[i] - x[i - 1]) * rate;
    _prevSample = x[count - 1];
    _initialized = true;
    return out[count - 1];
}

Control::Control(const Parameters& parameters) : BlockRateControlGenerator(1), Base(parameters) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double value = lastGeneratorSampleOrFloat(_input, _inputIsGenerator, graph, count);
    const GraphEngine& engine = *graph.engine;
    // Successive values are taken to lie one block apart: a rise of 0.1 with blocks of 64 at 48000
    // Hz is 75 per second.
    const double slope =
        _initialized ? (value - _prevSample) * engine.sampleRate() / static_cast<double>(engine.blockSize()) : 0.0;
    _prevSample = value;
    _initialized = true;
    triggers::writeConstantForm(_result.view(), slope, _previousOutputValue, _mulAdd, graph, count);
    return finish(graph, count);
}

}  // namespace brellin::Slope
