/*
 * Runs a two-threshold comparator over a pulled block and carries the on/off state between
 * computes in _state. Both rate classes call run, which picks one of four compare instantiations
 * by whether each threshold is held or per-sample, so the loop never tests the kind. Audio then
 * applies the mul/add stage to the per-sample states, while Control writes the final state over
 * them.
 */
#include "BrellinSynth/Generators/Triggers/Schmidt.h"

#include "BrellinSynth/Generators/Triggers/TriggerEdge.h"

namespace brellin::Schmidt {

namespace {

/// A threshold read once per compute, standing for every sample.
struct Held {
    double value;
    double operator[](int) const { return value; }
};

/// A threshold read sample by sample.
struct PerSample {
    const double* samples;
    double operator[](int i) const { return samples[i]; }
};

// The state selects the test: lo is consulted only while on, hi only while off. With lo 0.2, hi
// 0.5 and the state off, inputs 0.3, 0.6, 0.3, 0.1 give 0, 1, 1, 0.
template <class Lo, class Hi>
bool compare(const double* x, Lo lo, Hi hi, bool on, double* out, int count) {
    for (int i = 0; i < count; ++i) {
        // Strict both ways: NaN and a value on a threshold leave the state.
        on = on ? !(x[i] < lo[i]) : x[i] > hi[i];
        out[i] = on ? 1.0 : 0.0;
    }
    return on;
}

template <class Lo>
bool compareWith(const double* x, Lo lo, const InputSamples& hi, bool on, double* out, int count) {
    if (hi.isScalar) return compare(x, lo, Held{hi.scalar}, on, out, count);
    // A pull without a channel gives null, so zeros stand in and the threshold acts as 0.
    const double* h = hi.pulledChannel(0);
    return compare(x, lo, PerSample{h != nullptr ? h : zeroSamples()}, on, out, count);
}

}  // namespace

Base::Base(const Parameters& parameters)
    : _input(parameters.in.resolved()),
      _loInput(parameters.lo.resolved()),
      _hiInput(parameters.hi.resolved()),
      _loIsGenerator(_loInput.isGenerator()),
      _hiIsGenerator(_hiInput.isGenerator()),
      _mulAdd(parameters.mul, parameters.add) {}

void Base::run(const SynthGraph& graph, int count, double* out) {
    const double* x = triggers::pulledOrSilence(_input, graph, count);
    const InputSamples lo = _loInput.read(graph, count, _loIsGenerator);
    const InputSamples hi = _hiInput.read(graph, count, _hiIsGenerator);
    const bool on = _state > 0.0;
    bool after;
    if (lo.isScalar) {
        after = compareWith(x, Held{lo.scalar}, hi, on, out, count);
    } else {
        const double* l = lo.pulledChannel(0);
        after = compareWith(x, PerSample{l != nullptr ? l : zeroSamples()}, hi, on, out, count);
    }
    // For a count of 0 the loop never runs, so this stores the state back unchanged.
    _state = after ? 1.0 : 0.0;
}

Audio::Audio(const Parameters& parameters) : AudioGenerator(1), Base(parameters) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    run(graph, count, _result.channel(0));
    return finish(graph, count, _mulAdd);
}

Control::Control(const Parameters& parameters) : BlockRateControlGenerator(1), Base(parameters) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    run(graph, count, _result.channel(0));  // the samples' states, then the block's value over them
    triggers::writeConstantForm(_result.view(), _state, _previousOutputValue, _mulAdd, graph, count);
    return finish(graph, count);
}

}  // namespace brellin::Schmidt
