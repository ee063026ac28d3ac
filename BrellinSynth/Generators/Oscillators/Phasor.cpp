/*
 * Runs a ramp that grows by a rate, wraps between start and end, and jumps when its trigger rises.
 * The audio form does this sample by sample and outputs the value before the increment, while the
 * control form scans the block's trigger, moves once and ramps to the value after the move. The
 * phase, the last trigger sample and the initialised flag carry over from block to block, so an
 * edge that falls on a block boundary still counts.
 */
#include "BrellinSynth/Generators/Oscillators/Phasor.h"

#include "BrellinSynth/Generators/Oscillators/OscillatorBase.h"
#include "BrellinSynth/Generators/Triggers/TriggerEdge.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"

#include <cmath>

namespace brellin::Phasor {

double wrapped(double x, double start, double end) {
    const double range = end - start;
    // An empty, reversed or NaN range returns x as it is, which also keeps a zero divisor from
    // fmod.
    if (!(range > 0.0) || (x >= start && x < end)) return x;
    // With start 2 and end 5, x = 9 leaves remainder 1 and gives 3; x = 1 leaves -1, gives 1, and
    // is lifted by the range to 4.
    double p = std::fmod(x - start, range) + start;
    if (p < start) p += range;
    return p;
}

Base::Base(const Parameters& parameters)
    : _trig(parameters.trig.resolved()),
      _rate(parameters.rate.resolved()),
      _start(parameters.start.resolved()),
      _end(parameters.end.resolved()),
      _resetPos(parameters.resetPos.resolved()),
      _mulAdd(parameters.mul, parameters.add),
      _trigIsGenerator(_trig.isGenerator()),
      _rateIsGenerator(_rate.isGenerator()),
      _startIsGenerator(_start.isGenerator()),
      _endIsGenerator(_end.isGenerator()),
      _resetPosIsGenerator(_resetPos.isGenerator()) {}

Audio::Audio(const Parameters& parameters) : AudioGenerator(1), Base(parameters) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    // Every input reads per sample, 0 past a short pull; BlockFrequency is
    // that reading whatever the input stands for.
    const BlockFrequency trig = readBlockFrequency(_trig, _trigIsGenerator, graph, count);
    const BlockFrequency rate = readBlockFrequency(_rate, _rateIsGenerator, graph, count);
    const BlockFrequency start = readBlockFrequency(_start, _startIsGenerator, graph, count);
    const BlockFrequency end = readBlockFrequency(_end, _endIsGenerator, graph, count);
    const BlockFrequency resetPos = readBlockFrequency(_resetPos, _resetPosIsGenerator, graph, count);
    double* out = _result.channel(0);
    double phase = _phase;
    double previous = _prevTrig;
    for (int j = 0; j < count; ++j) {
        const double s = start.at(j);
        // The start value is taken at the first sample rather than in the constructor, since it
        // may come from a generator. Later changes of start act only through the wrap.
        if (!_initialized) {
            phase = s;
            _initialized = true;
        }
        const double g = trig.at(j);
        // A reset replaces the value before output, so it also wins over start on the first
        // sample. The reset position goes out unwrapped; only the sum with the rate is wrapped.
        const double value = triggers::isRisingEdge(g, previous) ? resetPos.at(j) : phase;
        out[j] = value;
        phase = wrapped(value + rate.at(j), s, end.at(j));
        previous = g;
    }
    _phase = phase;
    _prevTrig = previous;
    return finish(graph, count, _mulAdd);
}

Control::Control(const Parameters& parameters) : BlockRateControlGenerator(1), Base(parameters) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double rate = _rate.floatValue(graph);
    const double start = _start.floatValue(graph);
    const double end = _end.floatValue(graph);
    const double resetPos = _resetPos.floatValue(graph);
    const BlockFrequency trig = readBlockFrequency(_trig, _trigIsGenerator, graph, count);
    if (!_initialized) {
        _phase = start;
        _initialized = true;
    }
    bool rose = false;
    double previous = _prevTrig;
    // The scan goes on after an edge is found, because previous must end as the block's last
    // trigger sample.
    for (int j = 0; j < count; ++j) {
        const double g = trig.at(j);
        rose |= triggers::isRisingEdge(g, previous);
        previous = g;
    }
    _prevTrig = previous;
    if (rose) _phase = resetPos;
    // The reset comes first, so the advance counts from resetPos. In 0 ..< 1, phase 0.5 with rate
    // 0.01 over 64 samples reaches 1.14 and wraps to 0.14.
    _phase = wrapped(_phase + rate * count, start, end);
    rampToBlockValue(_result.view(), _phase, _rampTarget, _previousOutputValue, _mulAdd, graph, count);
    return finish(graph, count);
}

}  // namespace brellin::Phasor
