/*
 * Makes a control signal that wanders randomly about a center, limited to amount on either side.
 * Each pull computes one smoothed value from the last one and a fresh draw, then ramps to it from
 * the previous target.
 */
#include "BrellinSynth/Generators/Noise/Jitter.h"

#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "BrellinSynth/Graph/GraphEngine.h"
#include "BrellinSynth/Random/SeedTicks.h"

#include <cmath>

namespace brellin::Jitter {

Base::Base(const Parameters& parameters)
    : _center(parameters.center.resolved()),
      _speed(parameters.speed.resolved()),
      _amount(parameters.amount.resolved()),
      _random(noiseStartingState(parameters.seed.has_value() ? *parameters.seed : seedTicks(), seedConstants)),
      _mulAdd(parameters.mul, parameters.add) {}

double Base::nextValue(const SynthGraph& graph, int count) noexcept {
    const double c = _center.floatValue(graph);
    const double s = _speed.floatValue(graph);
    const double a = _amount.floatValue(graph);
    // The decay spans the whole pull: at speed 1, 480 samples at 48000 Hz give about 0.939. A
    // speed of 0 or below, or NaN, gives 1, which holds the last value within the limits.
    const double h = s > 0.0 ? std::exp(-6.283185307179586 * s * count / graph.engine->sampleRate()) : 1.0;
    const double r = _random.unit() * 2.0 - 1.0;
    double v = (1.0 - h) * c + h * (_smoothed + (1.0 - h) * a * r);
    // Lower bound first: with a negative amount the upper one wins.
    if (v <= c - a) v = c - a;
    if (c + a < v) v = c + a;
    _smoothed = v;
    return v;
}

Control::Control(const Parameters& parameters) : BlockRateControlGenerator(1), Base(parameters) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    // Saved before nextValue replaces it, as the ramp starts here.
    const double from = _rampTarget;
    _rampTarget = nextValue(graph, count);
    // Even an empty pull has taken its random draw by now.
    if (count == 0) return finish(graph, count);
    _previousOutputValue = fillRampedResult(_result.view(), from, _rampTarget, _mulAdd, graph, count);
    return _result.view(count);
}

}  // namespace brellin::Jitter
