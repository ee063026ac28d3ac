/*
 * Smooths a signal with one pole whose factor is chosen anew at each step from the direction of
 * travel. Audio steps through the block sample by sample, and Control steps once and fills the
 * block from that value. The state they share through Base is kept before mul/add, so scaling the
 * output never alters the smoothing.
 */
#include "BrellinSynth/Generators/Filters/LagUpDown.h"

#include "BrellinSynth/Generators/Filters/SmootherSupport.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"

namespace brellin::LagUpDown {

using namespace smoothing;

Base::Base(const Parameters& parameters)
    : _input(parameters.in.resolved()),
      _lagUp(parameters.lagUp.resolved()),
      _lagDown(parameters.lagDown.resolved()),
      _lagUpIsGenerator(_lagUp.isGenerator()),
      _lagDownIsGenerator(_lagDown.isGenerator()),
      _mulAdd(parameters.mul, parameters.add) {}

Audio::Audio(const Parameters& parameters) : AudioGenerator(1), Base(parameters) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    // An empty pull returns before any input is read, so the state stays put.
    if (count == 0) return finish(graph, count);
    const SignalSamples x(_input, graph, count);
    FactorTrack rise(_lagUp, _lagUpIsGenerator, graph, count);
    FactorTrack fall(_lagDown, _lagDownIsGenerator, graph, count);
    double* out = _result.channel(0);
    double y = _y1;
    for (int i = 0; i < count; ++i) {
        const double xi = x.at(i);
        const double cu = rise.at(i);
        const double cd = fall.at(i);
        // Compares with the state before this step. From y = 0.5, an input of 1 with cu = 0.001
        // gives 0.9995; an input of 0 next, with cd = 0.5, gives 0.49975. A NaN input fails the
        // comparison and takes the fall factor.
        const double c = y <= xi ? cu : cd;
        y = (1.0 - c) * xi + c * y;
        out[i] = y;
    }
    _y1 = flushed(y);
    return finish(graph, count, _mulAdd);
}

Control::Control(const Parameters& parameters) : BlockRateControlGenerator(1), Base(parameters) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (count == 0) return finish(graph, count);
    const double stepsPerSecond = controlStepsPerSecond(graph);
    // Both times are converted using the control step rate, because this section advances once per
    // compute rather than once per sample.
    const double cu = sixtyDecibelFactor(_lagUp.floatValue(graph), stepsPerSecond);
    const double cd = sixtyDecibelFactor(_lagDown.floatValue(graph), stepsPerSecond);
    const double x = _input.floatValue(graph);
    const double c = _y1 <= x ? cu : cd;
    const double y = (1.0 - c) * x + c * _y1;
    _y1 = flushed(y);
    fillHeldResult(_result.view(), y, _previousOutputValue, _mulAdd, graph, count);
    return finish(graph, count);
}

}  // namespace brellin::LagUpDown
