#include "BrellinSynth/Generators/Filters/Slew.h"

#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "Platform/Vector.h"

#include <algorithm>

namespace brellin::Slew {

namespace {

/// A rate as the audio compute reads it: per sample from a generator (0 past
/// its pull, or throughout without a channel), else one value for the block.
/// Each value is the most the signal may move in one sample.
class StepLimit {
public:
    StepLimit(const ValidGeneratorInput& rate, bool isGenerator, const SynthGraph& graph, int count, double sampleRate)
        : _sampleRate(sampleRate) {
        if (isGenerator) {
            const InputSamples read = rate.readAllowingShortPull(graph, count, true);
            _samples = read.pulledChannel(0);
            _length = _samples != nullptr ? read.pulled.length : 0;
            _perSample = 0.0;
            _varies = true;
        } else {
            _perSample = rate.floatValue(graph) / sampleRate;
        }
    }

    double at(int i) const {
        if (!_varies) return _perSample;
        return (i < _length ? _samples[i] : 0.0) / _sampleRate;
    }

    /// Whether one limit serves the whole block.
    bool isConstant() const { return !_varies; }

private:
    double _sampleRate;
    const double* _samples = nullptr;
    int _length = 0;
    double _perSample = 0.0;
    bool _varies = false;
};

}  // namespace

bool atRest(const double* x, int from, int held, int count, double s) {
    if (!(held >= count || s == 0.0)) return false;
    // Samples with the very bits of `s` equal it, so runs of them are passed
    // by plain integer work; the first that differs, and the rest, take the
    // compare by value: -0 still equals +0.
    int i = s == s ? platform::vec::endOfBitsRun(x, from, held, s) : from;
    for (; i < held; ++i)
        if (!(x[i] == s)) return false;
    return true;
}

Base::Base(const Parameters& parameters)
    : _input(parameters.in.resolved()),
      _up(parameters.up.resolved()),
      _down(parameters.down.resolved()),
      _mulAdd(parameters.mul, parameters.add),
      _upIsGenerator(_up.isGenerator()),
      _downIsGenerator(_down.isGenerator()) {}

Audio::Audio(const Parameters& parameters) : AudioGenerator(1), Base(parameters) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const InputSamples in = _input.readAllowingShortPull(graph, count, true);
    const double* x = in.pulledChannel(0);
    const int held = x != nullptr ? std::min(count, in.pulled.length) : 0;
    const double sampleRate = graph.engine->sampleRate();
    const StepLimit rise(_up, _upIsGenerator, graph, count, sampleRate);
    const StepLimit fall(_down, _downIsGenerator, graph, count, sampleRate);

    double* out = _result.channel(0);
    int i = 0;
    if (!_initialized && count > 0) out[i++] = step(held > 0 ? x[0] : 0.0, 0.0, 0.0);
    double s = _state;  // kept local: the stores to `out` could alias a member
    if (rise.isConstant() && fall.isConstant()) {
        const double up = rise.at(0), down = fall.at(0);
        if (up >= 0.0 && down >= 0.0 && atRest(x, i, held, count, s)) {
            // A sample equal to the last output passes the limiter as it is
            // (limits that cannot be negative never move it), so a block at
            // rest is its input: a pedal's bypass sits here nearly always.
            if (held > i) std::copy(x + i, x + held, out + i);
            std::fill(out + std::max(i, held), out + count, 0.0);
            if (count > i) s = out[count - 1];
        } else {
            for (; i < held; ++i) out[i] = s = limited(x[i], s, up, down);
            for (; i < count; ++i) out[i] = s = limited(0.0, s, up, down);
        }
    } else {
        for (; i < count; ++i) {
            s = limited(i < held ? x[i] : 0.0, s, rise.at(i), fall.at(i));
            out[i] = s;
        }
    }
    _state = s;
    return finish(graph, count, _mulAdd);
}

Control::Control(const Parameters& parameters) : BlockRateControlGenerator(1), Base(parameters) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (count == 0) return finish(graph, count);
    // One value per engine block, not per control block: the step's size
    // does not depend on how events cut the block.
    const double rate = graph.engine->sampleRate() / graph.engine->blockSize();
    const double x = _input.floatValue(graph);
    const double u = _up.floatValue(graph);
    const double d = _down.floatValue(graph);
    const double y = step(x, u / rate, d / rate);
    fillHeldResult(_result.view(), y, _previousOutputValue, _mulAdd, graph, count);
    return finish(graph, count);
}

}  // namespace brellin::Slew
