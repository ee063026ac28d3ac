/*
 * Removes a constant offset by passing on changes in the input and letting the output decay by a
 * coefficient at each step. The previous input and output carry over between computes, so block
 * borders cause no jump.
 */
#include "BrellinSynth/Generators/Filters/LeakDC.h"

#include "BrellinSynth/Generators/Filters/SmootherSupport.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"

namespace brellin::LeakDC {

using namespace smoothing;

Base::Base(const Parameters& parameters)
    : _input(parameters.in.resolved()),
      _coef(parameters.coef.resolved()),
      _coefIsGenerator(_coef.isGenerator()),
      _mulAdd(parameters.mul, parameters.add) {}

Audio::Audio(const Parameters& parameters) : AudioGenerator(1), Base(parameters) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (count == 0) return finish(graph, count);
    const SignalSamples x(_input, graph, count);
    const HeldParameter coef(_coef, _coefIsGenerator, graph, count);
    double* out = _result.channel(0);
    double x1 = _x1;
    double y = _y1;
    for (int i = 0; i < count; ++i) {
        const double xi = x.at(i);
        // From rest with coef = 0.5, an input that steps to 1 and stays gives 1, 0.5, 0.25. x1
        // must still be the previous input here.
        y = coef.at(i) * y + (xi - x1);
        x1 = xi;
        out[i] = y;
    }
    _x1 = x1;
    _y1 = flushed(y);
    return finish(graph, count, _mulAdd);
}

Control::Control(const Parameters& parameters) : BlockRateControlGenerator(1), Base(parameters) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (count == 0) return finish(graph, count);
    const double coef = _coef.floatValue(graph);
    const double x = _input.floatValue(graph);
    // The coefficient is applied once per compute with no rate conversion, so a given value decays
    // per block here, not per sample.
    const double y = coef * _y1 + (x - _x1);
    _x1 = x;
    _y1 = flushed(y);
    fillHeldResult(_result.view(), y, _previousOutputValue, _mulAdd, graph, count);
    return finish(graph, count);
}

}  // namespace brellin::LeakDC
