/*
 * Runs a level-driven hold over one pull of input and trigger samples, at two rates. The audio
 * class writes each sample through track() and lets finish() apply mul and add; the control class
 * reduces the pull to one value and hands it to writeRampForm with the stage. Both keep the
 * unscaled value in _heldValue, which carries the hold from one pull to the next.
 */
#include "BrellinSynth/Generators/Triggers/Gate.h"

#include "BrellinSynth/Generators/Triggers/TriggerEdge.h"

namespace brellin::Gate {

namespace {
// Runs the gate over one pull; returns the value held after it.
double track(const double* x, const double* t, double held, double* out, int count) {
    for (int i = 0; i < count; ++i) {
        held = t[i] > 0.0 ? x[i] : held;
        out[i] = held;
    }
    return held;
}
}  // namespace

Base::Base(const Parameters& parameters)
    : _input(parameters.in.resolved()),
      _trigInput(parameters.trigger.resolved()),
      _mulAdd(parameters.mul, parameters.add) {}

Audio::Audio(const Parameters& parameters) : AudioGenerator(1), Base(parameters) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double* x = triggers::pulledOrSilence(_input, graph, count);
    const double* t = triggers::pulledOrSilence(_trigInput, graph, count);
    _heldValue = track(x, t, _heldValue, _result.channel(0), count);
    return finish(graph, count, _mulAdd);
}

Control::Control(const Parameters& parameters) : BlockRateControlGenerator(1), Base(parameters) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double* x = triggers::pulledOrSilence(_input, graph, count);
    const double* t = triggers::pulledOrSilence(_trigInput, graph, count);
    // The last positive sample wins: t = {1, 0, 1, 0} leaves x[2] held.
    for (int i = 0; i < count; ++i)
        if (t[i] > 0.0) _heldValue = x[i];
    triggers::writeRampForm(_result.view(), _rampTarget, _heldValue, _previousOutputValue, _mulAdd, graph, count);
    return finish(graph, count);
}

}  // namespace brellin::Gate
