#include "BrellinSynth/Generators/Triggers/TriggeredDelay.h"

#include <algorithm>

namespace brellin::TriggeredDelay {

Base::Base(const Parameters& parameters)
    : _input(parameters.trigger.resolved()), _mulAdd(parameters.mul, parameters.add), _dur(parameters.dur) {}

double Base::run(const SynthGraph& graph, int count, double* out) {
    if (count <= 0) return 0.0;
    const double* t = triggers::pulledOrSilence(_input, graph, count);
    const std::int64_t length = triggers::pulseLength(graph.engine->sampleRate(), _dur);
    std::fill(out, out + count, 0.0);
    // Sample by sample, a pending delay counts down and the samples it spans
    // are never looked at for edges; so the pull goes from the pulse of one
    // delay straight to the next edge after it.
    bool pulsed = false;
    std::int64_t n = 0;
    while (n < count) {
        if (_remaining > 0) {
            const std::int64_t at = n + _remaining - 1;
            if (at >= count) {
                _remaining -= count - n;
                break;
            }
            out[at] = 1.0;
            pulsed = true;
            _remaining = -1;
            n = at + 1;
            continue;
        }
        const double before = n == 0 ? _edges.previous() : t[n - 1];
        const int edge = triggers::nextRisingEdge(t, static_cast<int>(n), count, before);
        if (edge == count) break;
        _remaining = length;
        n = edge + 1;
    }
    _edges.setPrevious(t[count - 1]);
    return pulsed ? 1.0 : 0.0;
}

}  // namespace brellin::TriggeredDelay
