/*
 * Tracks the level of a signal by smoothing its absolute value with one coefficient while the
 * level rises and another while it falls. Both generators take the times and the envelope state
 * from Base: the audio one steps the envelope per sample, the control one once per pull from the
 * block's peak. Each step starts from the value the previous pull left in _prevAmp, so pulls must
 * come in signal order.
 */
#include "BrellinSynth/Generators/Dynamics/AmplitudeFollower.h"

#include "BrellinSynth/Generators/Dynamics/DynamicsSupport.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"

#include <algorithm>
#include <cmath>

namespace brellin::AmplitudeFollower {

Base::Base(const Parameters& parameters)
    : _input(parameters.in.resolved()),
      _attackInput(parameters.attack.resolved()),
      _releaseInput(parameters.release.resolved()),
      _attackIsGenerator(_attackInput.isGenerator()),
      _releaseIsGenerator(_releaseInput.isGenerator()) {}

Base::Coefficients Base::coefficients(const SynthGraph& graph, int count) const {
    const double sampleRate = graph.engine->sampleRate();
    const double attack = lastGeneratorSampleOrFloat(_attackInput, _attackIsGenerator, graph, count);
    const double release = lastGeneratorSampleOrFloat(_releaseInput, _releaseIsGenerator, graph, count);
    return {dynamics::onePoleCoefficient(attack, sampleRate), dynamics::onePoleCoefficient(release, sampleRate)};
}

Audio::Audio(const Parameters& parameters) : AudioGenerator(1), Base(parameters) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const auto [ca, cr] = coefficients(graph, count);
    const InputSamples in = _input.readAllowingShortPull(graph, count, true);
    double* out = _result.channel(0);
    const double* x = in.pulledChannel(0);
    // With no channel the envelope is neither stepped nor released, although the attack and
    // release inputs have already been read for this block.
    if (x == nullptr) {
        std::fill_n(out, count, _prevAmp);
        return finish(graph, count);
    }

    const int held = std::min(count, in.pulled.length);
    double e = _prevAmp;
    for (int i = 0; i < held; ++i) {
        const double a = std::fabs(x[i]);
        // With e = 0.5, a = 1.0 and ca = 0.9 the step gives 0.1 * 1.0 + 0.9 * 0.5 = 0.55; a
        // coefficient of 0 would land on a directly.
        const double c = e < a ? ca : cr;
        e = (1.0 - c) * a + c * e;
        out[i] = e;
    }
    // Past a short pull the signal reads 0.
    for (int i = held; i < count; ++i) {
        // An envelope at or above 0 takes the release coefficient here, so each missing sample
        // just multiplies e by cr.
        const double c = e < 0.0 ? ca : cr;
        e = (1.0 - c) * 0.0 + c * e;
        out[i] = e;
    }
    _prevAmp = dynamics::flushedState(e);
    return finish(graph, count);
}

Control::Control(const Parameters& parameters) : BlockRateControlGenerator(1), Base(parameters) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (count == 0) return finish(graph, count);
    const auto [ca, cr] = coefficients(graph, count);
    const InputSamples in = _input.readAllowingShortPull(graph, count, true);
    if (const double* x = in.pulledChannel(0)) {
        const int held = std::min(count, in.pulled.length);
        // Starting from 0 makes a block of nothing but NaN, or a pull of length 0, count as
        // silence, so the envelope releases.
        double peak = 0.0;
        for (int i = 0; i < held; ++i) {
            const double a = std::fabs(x[i]);
            if (a > peak) peak = a;  // false for NaN: NaN samples are skipped
        }
        const double c = _prevAmp < peak ? ca : cr;
        _prevAmp = dynamics::flushedState((1.0 - c) * peak + c * _prevAmp);
    }
    // The ramp starts where the last one ended, which avoids a step between blocks. If the input
    // had no channel both ends are equal and the output stays flat.
    fillRamp(_result.channel(0), _rampTarget, _prevAmp, count);
    _rampTarget = _prevAmp;
    _previousOutputValue = _prevAmp;
    return finish(graph, count);
}

}  // namespace brellin::AmplitudeFollower
