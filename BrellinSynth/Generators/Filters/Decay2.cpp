/*
 * Shapes an input into a rise and fall by running two one-pole integrators on it and putting out
 * the decay one minus the attack one. Audio steps both per sample, Control once per compute, each
 * from the states in Base. The two integrators never feed each other, so their states stay
 * independent.
 */
#include "BrellinSynth/Generators/Filters/Decay2.h"

#include "BrellinSynth/Generators/Filters/SmootherSupport.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"

namespace brellin::Decay2 {

using namespace smoothing;

Base::Base(const Parameters& parameters)
    : _input(parameters.in.resolved()),
      _attackTime(parameters.attackTime.resolved()),
      _decayTime(parameters.decayTime.resolved()),
      _attackTimeIsGenerator(_attackTime.isGenerator()),
      _decayTimeIsGenerator(_decayTime.isGenerator()),
      _mulAdd(parameters.mul, parameters.add) {}

Audio::Audio(const Parameters& parameters) : AudioGenerator(1), Base(parameters) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (count == 0) return finish(graph, count);
    const SignalSamples x(_input, graph, count);
    FactorTrack attack(_attackTime, _attackTimeIsGenerator, graph, count);
    FactorTrack decay(_decayTime, _decayTimeIsGenerator, graph, count);
    double* out = _result.channel(0);
    double yA = _yA1;
    double yD = _yD1;
    for (int i = 0; i < count; ++i) {
        const double xi = x.at(i);
        yA = xi + attack.at(i) * yA;
        yD = xi + decay.at(i) * yD;
        // For an impulse of 1 with factors 0.5 (attack) and 0.9 (decay), the output runs 0, 0.4,
        // 0.56, 0.604, 0.5936. Equal factors from equal states cancel to 0 throughout.
        out[i] = yD - yA;
    }
    _yA1 = flushed(yA);
    _yD1 = flushed(yD);
    return finish(graph, count, _mulAdd);
}

Control::Control(const Parameters& parameters) : BlockRateControlGenerator(1), Base(parameters) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (count == 0) return finish(graph, count);
    const double stepsPerSecond = controlStepsPerSecond(graph);
    const double ca = sixtyDecibelFactor(_attackTime.floatValue(graph), stepsPerSecond);
    const double cd = sixtyDecibelFactor(_decayTime.floatValue(graph), stepsPerSecond);
    // Read once and given to both integrators, so that the input's direct share cancels in yD -
    // yA.
    const double x = _input.floatValue(graph);
    const double yA = x + ca * _yA1;
    const double yD = x + cd * _yD1;
    _yA1 = flushed(yA);
    _yD1 = flushed(yD);
    fillHeldResult(_result.view(), yD - yA, _previousOutputValue, _mulAdd, graph, count);
    return finish(graph, count);
}

}  // namespace brellin::Decay2
