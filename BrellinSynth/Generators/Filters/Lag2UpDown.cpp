/*
 * Smooths a signal through two one-pole sections in series, each picking a rise or fall factor by
 * comparing its own state with what it is fed. Audio takes one step per sample with factors read
 * along the block, while Control takes one step per compute and holds the result. Both work on
 * local states and store them back flushed.
 */
#include "BrellinSynth/Generators/Filters/Lag2UpDown.h"

#include "BrellinSynth/Generators/Filters/SmootherSupport.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"

namespace brellin::Lag2UpDown {

using namespace smoothing;

namespace {
/// One section with the factor of its own direction; `y1` becomes the new value.
double section(double x, double& y1, double cu, double cd) {
    // The direction comes from the state before the update. With cu = 0.25, cd = 0.5 and both
    // states at 0, an input of 1 gives 0.75 and then 0.5625. If 0.5 follows, the first section
    // falls to 0.625 while the second still rises, to 0.609375.
    const double c = y1 <= x ? cu : cd;
    y1 = (1.0 - c) * x + c * y1;
    return y1;
}
}  // namespace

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
    if (count == 0) return finish(graph, count);
    const SignalSamples x(_input, graph, count);
    FactorTrack rise(_lagUp, _lagUpIsGenerator, graph, count);
    FactorTrack fall(_lagDown, _lagDownIsGenerator, graph, count);
    double* out = _result.channel(0);
    double a = _y1a;
    double b = _y1b;
    for (int i = 0; i < count; ++i) {
        // Both factors are needed at each sample, since the two sections may move in opposite
        // directions.
        const double cu = rise.at(i);
        const double cd = fall.at(i);
        out[i] = section(section(x.at(i), a, cu, cd), b, cu, cd);
    }
    // Only the carried states are flushed; the samples already written keep their computed values.
    _y1a = flushed(a);
    _y1b = flushed(b);
    return finish(graph, count, _mulAdd);
}

Control::Control(const Parameters& parameters) : BlockRateControlGenerator(1), Base(parameters) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (count == 0) return finish(graph, count);
    const double stepsPerSecond = controlStepsPerSecond(graph);
    const double cu = sixtyDecibelFactor(_lagUp.floatValue(graph), stepsPerSecond);
    const double cd = sixtyDecibelFactor(_lagDown.floatValue(graph), stepsPerSecond);
    double a = _y1a;
    double b = _y1b;
    const double y = section(section(_input.floatValue(graph), a, cu, cd), b, cu, cd);
    _y1a = flushed(a);
    _y1b = flushed(b);
    // The fill takes the mul/add stage, so finish is called without it, unlike in Audio.
    fillHeldResult(_result.view(), y, _previousOutputValue, _mulAdd, graph, count);
    return finish(graph, count);
}

}  // namespace brellin::Lag2UpDown
