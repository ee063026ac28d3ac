/*
 * Computes a train of Gaussian bumps from a phase in cycles: a period becomes cycles per sample,
 * and the phase becomes a level. Audio evaluates the bump at every sample, while Control takes one
 * step per block and ramps to the level there. Both carry the phase between calls in Base.
 */
#include "BrellinSynth/Generators/Oscillators/LFGauss.h"

#include "BrellinSynth/Generators/Oscillators/OscillatorBase.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"

#include <algorithm>
#include <cmath>

namespace brellin::LFGauss {

namespace {

constexpr double shortest = 1e-6;

// Cycles per sample; the floor keeps a zero or negative period from dividing by zero or running
// the phase backwards. A period of 0.5 s at 48000 Hz gives 1/24000.
double increment(double period, double sampleRate) { return 1.0 / (std::max(period, shortest) * sampleRate); }

}  // namespace

double bump(double t, double width) {
    const double x = (2.0 * t - 1.0) / std::max(width, shortest);
    return std::exp(-0.5 * x * x);
}

Base::Base(const Parameters& parameters)
    : _periodInput(parameters.period.resolved()),
      _widthInput(parameters.width.resolved()),
      _periodIsGenerator(_periodInput.isGenerator()),
      _widthIsGenerator(_widthInput.isGenerator()),
      _phase(OscillatorBase::startPhase(parameters.phase)),
      _mulAdd(parameters.mul, parameters.add) {}

Audio::Audio(const Parameters& parameters) : AudioGenerator(1), Base(parameters) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (count == 0) return finish(graph, count);
    const double sampleRate = graph.engine->sampleRate();
    double* out = _result.channel(0);
    const InputSamples period = _periodInput.readAllowingShortPull(graph, count, _periodIsGenerator);
    const InputSamples width = _widthInput.readAllowingShortPull(graph, count, _widthIsGenerator);
    const double* periods = period.isScalar ? nullptr : period.pulledChannel(0);
    const int periodsHeld = periods == nullptr ? 0 : std::min(count, period.pulled.length);
    // A pulled period without a channel stands the phase still.
    const double constantIncrement = period.isScalar ? increment(period.scalar, sampleRate) : 0.0;
    const double* widths = width.isScalar ? nullptr : width.pulledChannel(0);
    const int widthsHeld = widths == nullptr ? 0 : std::min(count, width.pulled.length);
    double t = _phase;
    for (int j = 0; j < count; ++j) {
        // Samples past a short width pull read 0, which bump floors to 1e-6, leaving practically
        // nothing except at the exact peak.
        const double w = width.isScalar ? width.scalar : (j < widthsHeld ? widths[j] : 0.0);
        // Written before the phase moves, so the first sample sits at the start phase.
        out[j] = bump(t, w);
        // Past the end of a short pull a period reads as the shortest.
        const double dt = periods == nullptr ? constantIncrement
                                             : increment(j < periodsHeld ? periods[j] : shortest, sampleRate);
        t = OscillatorBase::advanceCyclePhase(t, dt);
    }
    _phase = t;
    return finish(graph, count, _mulAdd);
}

Control::Control(const Parameters& parameters) : BlockRateControlGenerator(1), Base(parameters) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (count == 0) return finish(graph, count);
    const double period = _periodInput.floatValue(graph);
    const double width = _widthInput.floatValue(graph);
    // One step covers the block: 480 samples at 48000 Hz with a 1 s period move the phase by 0.01.
    _phase = OscillatorBase::advanceCyclePhase(_phase, count * increment(period, graph.engine->sampleRate()));
    rampToBlockValue(_result.view(), bump(_phase, width), _rampTarget, _previousOutputValue, _mulAdd, graph, count);
    return finish(graph, count);
}

}  // namespace brellin::LFGauss
