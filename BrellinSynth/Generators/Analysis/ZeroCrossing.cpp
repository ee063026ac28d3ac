#include "BrellinSynth/Generators/Analysis/ZeroCrossing.h"

#include <algorithm>

namespace brellin::ZeroCrossing {

Base::Base(const Parameters& parameters) : _input(parameters.in.resolved()), _mulAdd(parameters.mul, parameters.add) {}

double Base::run(const SynthGraph& graph, int count, double* out) {
    if (count <= 0) return _freq;
    const double* x = triggers::pulledOrSilence(_input, graph, count);
    const double rate = graph.engine->sampleRate();
    // An upward crossing is a rising edge of the input. Samples before
    // `from` are written; `counted` is how many were counted up to there.
    std::int64_t counted = _count;
    double freq = _freq;
    int from = 0;
    int search = 0;
    // The very first sample stands for its own predecessor: never a crossing.
    double before = _initialized ? _prevSample : x[0];
    for (;;) {
        const int edge = triggers::nextRisingEdge(x, search, count, before);
        if (edge == count) break;
        const std::int64_t c = counted + (edge - from) + 1;
        if (c < shortestPeriod) {
            search = edge + 1;
            before = x[edge];
            continue;
        }
        std::fill(out + from, out + edge, freq);
        freq = rate / static_cast<double>(c);
        out[edge] = freq;
        counted = 0;
        from = edge + 1;
        // The next crossings that could be accepted lie shortestPeriod samples on.
        search = std::min(edge + static_cast<int>(shortestPeriod), count);
        before = x[search - 1];
    }
    std::fill(out + from, out + count, freq);
    counted += count - from;
    _count = counted;
    _freq = freq;
    _prevSample = x[count - 1];
    _initialized = true;
    return freq;
}

}  // namespace brellin::ZeroCrossing
