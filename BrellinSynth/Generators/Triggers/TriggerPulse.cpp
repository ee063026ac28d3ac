/*
 * Writes held pulses in runs: up to each rising edge it fills what is left of the current pulse,
 * then zeros, and restarts the pulse at the edge. _remaining, _level and _edges carry an
 * unfinished pulse into the next compute.
 */
#include "BrellinSynth/Generators/Triggers/TriggerPulse.h"

#include <algorithm>
#include <cmath>

namespace brellin::triggers {

std::int64_t pulseLength(double sampleRate, double seconds) {
    const double product = sampleRate * seconds;
    // Negated so that a NaN product also gives the one-sample minimum.
    if (!(product > 0.0)) return 1;
    const double rounded = std::round(std::min(product, longestPulse));
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(rounded));
}

HeldPulse::HeldPulse(const Parameters& parameters, bool unitLevel)
    : _input(parameters.trigger.resolved()),
      _mulAdd(parameters.mul, parameters.add),
      _dur(parameters.dur),
      _level(unitLevel ? 1.0 : 0.0),
      _unitLevel(unitLevel) {}

double HeldPulse::run(const SynthGraph& graph, int count, double* out) {
    if (count <= 0) return 0.0;
    const double* t = pulledOrSilence(_input, graph, count);
    const std::int64_t length = pulseLength(graph.engine->sampleRate(), _dur);
    // Quiet stretches are written in runs from one edge to the next.
    double before = _edges.previous();
    int from = 0;
    for (;;) {
        const int edge = nextRisingEdge(t, from, count, before);
        const std::int64_t on = std::min<std::int64_t>(_remaining, edge - from);
        std::fill(out + from, out + from + on, _level);
        std::fill(out + from + on, out + edge, 0.0);
        _remaining -= on;
        if (edge == count) break;
        if (!_unitLevel) _level = t[edge];
        out[edge] = _level;
        // The edge sample is already written, hence the minus one. With length 3, count 4 and an
        // edge at 2, index 3 is filled next and one sample is left for the following compute.
        _remaining = length - 1;
        before = t[edge];
        from = edge + 1;
    }
    _edges.setPrevious(t[count - 1]);
    return out[count - 1];
}

}  // namespace brellin::triggers
