/*
 * Samples the input at rising trigger edges found by nextRisingEdge, which returns count when the
 * pull has no further edge. The audio class follows every edge; the control class takes the first
 * and ramps to its value. The held value and last trigger sample carry over, so a trigger staying
 * high across pulls does not sample again.
 */
#include "BrellinSynth/Generators/Triggers/SampleAndHold.h"

#include <algorithm>

namespace brellin::SampleAndHold {

Base::Base(const Parameters& parameters)
    : _input(parameters.in.resolved()),
      _trigInput(parameters.trigger.resolved()),
      _mulAdd(parameters.mul, parameters.add) {}

Audio::Audio(const Parameters& parameters) : AudioGenerator(1), Base(parameters) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double* x = triggers::pulledOrSilence(_input, graph, count);
    const double* t = triggers::pulledOrSilence(_trigInput, graph, count);
    double* out = _result.channel(0);
    // Triggers are sparse: hold in runs from one edge to the next.
    double held = _heldValue;
    int from = 0;
    double before = _edges.previous();
    while (from < count) {
        const int edge = triggers::nextRisingEdge(t, from, count, before);
        std::fill(out + from, out + edge, held);
        if (edge == count) break;
        held = x[edge];
        out[edge] = held;
        // The edge sample becomes the predecessor of the next search, so a trigger still high is
        // no new edge: t = {0, 1, 1, 0, 1} and x = {5, 6, 7, 8, 9} with 0 held give 0, 6, 6, 6, 9.
        before = t[edge];
        from = edge + 1;
    }
    _heldValue = held;
    if (count > 0) _edges.setPrevious(t[count - 1]);
    return finish(graph, count, _mulAdd);
}

Control::Control(const Parameters& parameters) : BlockRateControlGenerator(1), Base(parameters) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double* x = triggers::pulledOrSilence(_input, graph, count);
    const double* t = triggers::pulledOrSilence(_trigInput, graph, count);
    const int edge = triggers::nextRisingEdge(t, 0, count, _edges.previous());
    if (edge < count) _heldValue = x[edge];
    // The memory takes the pull's last sample, not the edge's, so a trigger that has fallen since
    // can fire at the next pull's start.
    if (count > 0) _edges.setPrevious(t[count - 1]);
    triggers::writeRampForm(_result.view(), _rampTarget, _heldValue, _previousOutputValue, _mulAdd, graph, count);
    return finish(graph, count);
}

}  // namespace brellin::SampleAndHold
