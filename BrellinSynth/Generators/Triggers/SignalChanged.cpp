/*
 * Marks samples that differ from their predecessor by more than a threshold. Both rate classes
 * call run, which hands report either a per-sample or a fixed threshold and carries the last input
 * across computes in _prevSample. Audio outputs the marks through the mul/add stage; Control
 * replaces them with one value for the block.
 */
#include "BrellinSynth/Generators/Triggers/SignalChanged.h"

#include "BrellinSynth/Generators/Triggers/TriggerEdge.h"

#include <cmath>

namespace brellin::SignalChanged {

namespace {
// Compares neighbours, not the last reported value, so a slow drift never reports. From previous 0
// with threshold 0.1, inputs 0.05, 0.3, 0.35 give 0, 1, 0.
template <class Threshold>
bool report(const double* x, Threshold threshold, double previous, double* out, int count) {
    bool any = false;
    for (int i = 0; i < count; ++i) {
        // False for a NaN difference.
        const bool jumped = threshold(i) < std::fabs(x[i] - previous);
        out[i] = jumped ? 1.0 : 0.0;
        any |= jumped;
        // A NaN is kept too, so the sample after it also reports nothing.
        previous = x[i];
    }
    return any;
}
}  // namespace

Base::Base(const Parameters& parameters)
    : _input(parameters.in.resolved()),
      _thresholdInput(parameters.threshold.resolved()),
      _thresholdIsGenerator(_thresholdInput.isGenerator()),
      _mulAdd(parameters.mul, parameters.add) {}

bool Base::run(const SynthGraph& graph, int count, double* out) {
    const double* x = triggers::pulledOrSilence(_input, graph, count);
    // Null here covers both a non-generator and a generator without a channel; either falls back
    // to one floatValue read.
    const double* perSample =
        _thresholdIsGenerator ? _thresholdInput.read(graph, count, true).pulledChannel(0) : nullptr;
    bool any;
    if (perSample != nullptr) {
        any = report(x, [perSample](int i) { return perSample[i]; }, _prevSample, out, count);
    } else {
        const double threshold = _thresholdInput.floatValue(graph);
        any = report(x, [threshold](int) { return threshold; }, _prevSample, out, count);
    }
    if (count > 0) _prevSample = x[count - 1];
    return any;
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
    const bool any = run(graph, count, _result.channel(0));  // the samples' reports, then the block's over them
    triggers::writeConstantForm(_result.view(), any ? 1.0 : 0.0, _previousOutputValue, _mulAdd, graph, count);
    return finish(graph, count);
}

}  // namespace brellin::SignalChanged
