/*
 * Runs a one-pole decay integrator at two rates over the state kept in Base. Audio takes one step
 * per sample, with a factor that may change at each one; Control takes one step per compute and
 * holds the result. Both flush the state before storing it for the next call.
 */
#include "BrellinSynth/Generators/Filters/Decay.h"

#include "BrellinSynth/Generators/Filters/SmootherSupport.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"

namespace brellin::Decay {

using namespace smoothing;

Base::Base(const Parameters& parameters)
    : _input(parameters.in.resolved()),
      _decayTime(parameters.decayTime.resolved()),
      _decayTimeIsGenerator(_decayTime.isGenerator()),
      _mulAdd(parameters.mul, parameters.add) {}

Audio::Audio(const Parameters& parameters) : AudioGenerator(1), Base(parameters) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (count == 0) return finish(graph, count);
    const SignalSamples x(_input, graph, count);
    FactorTrack factor(_decayTime, _decayTimeIsGenerator, graph, count);
    double* out = _result.channel(0);
    double y = _y1;
    for (int i = 0; i < count; ++i) {
        // An impulse of 1 with a factor of 0.5 gives 1, 0.5, 0.25.
        y = x.at(i) + factor.at(i) * y;
        out[i] = y;
    }
    _y1 = flushed(y);
    return finish(graph, count, _mulAdd);
}

Control::Control(const Parameters& parameters) : BlockRateControlGenerator(1), Base(parameters) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (count == 0) return finish(graph, count);
    // The factor is based on the control step rate because one step here covers a whole block.
    const double c = sixtyDecibelFactor(_decayTime.floatValue(graph), controlStepsPerSecond(graph));
    const double y = _input.floatValue(graph) + c * _y1;
    _y1 = flushed(y);
    // Writes the value before flushing; only the carried state is flushed.
    fillHeldResult(_result.view(), y, _previousOutputValue, _mulAdd, graph, count);
    return finish(graph, count);
}

}  // namespace brellin::Decay
