#include "BrellinSynth/Generators/Analysis/RunningExtreme.h"

namespace brellin::analysis {
namespace {

template <bool isMaximum>
inline bool replaces(double extreme, double x) {
    if constexpr (isMaximum)
        return extreme <= x;
    else
        return x < extreme;
}

/// The extreme over samples [from, end) with no reset among them, written
/// after each sample. Once an extreme is established few samples replace it:
/// a group of four none of which does is written without following the
/// comparison from sample to sample.
template <bool isMaximum>
void followExtreme(const double* x, int from, int end, double& extreme, double* out) {
    double a = extreme;
    int k = from;
    for (; k + 4 <= end; k += 4) {
        const bool any = replaces<isMaximum>(a, x[k]) | replaces<isMaximum>(a, x[k + 1]) |
                         replaces<isMaximum>(a, x[k + 2]) | replaces<isMaximum>(a, x[k + 3]);
        if (!any) {
            out[k] = out[k + 1] = out[k + 2] = out[k + 3] = a;
            continue;
        }
        for (int n = k; n < k + 4; ++n) {
            if (replaces<isMaximum>(a, x[n])) a = x[n];
            out[n] = a;
        }
    }
    for (; k < end; ++k) {
        if (replaces<isMaximum>(a, x[k])) a = x[k];
        out[k] = a;
    }
    extreme = a;
}

}  // namespace

template <bool isMaximum>
RunningExtreme<isMaximum>::RunningExtreme(const Parameters& parameters)
    : _input(parameters.in.resolved()), _trigInput(parameters.trigger.resolved()), _mulAdd(parameters.mul, parameters.add) {}

template <bool isMaximum>
double RunningExtreme<isMaximum>::run(const SynthGraph& graph, int count, double* out) {
    if (count <= 0) return _extreme;
    const double* x = triggers::pulledOrSilence(_input, graph, count);
    const double* t = triggers::pulledOrSilence(_trigInput, graph, count);
    double extreme = _extreme;
    double before = _edges.previous();
    int from = 0;
    if (!_initialized) {
        // The very first sample starts the extreme, edge or not.
        extreme = x[0];
        out[0] = extreme;
        before = t[0];
        from = 1;
        _initialized = true;
    }
    // Resets are sparse: follow the extreme in runs from one edge to the next.
    for (;;) {
        const int edge = triggers::nextRisingEdge(t, from, count, before);
        followExtreme<isMaximum>(x, from, edge, extreme, out);
        if (edge == count) break;
        extreme = x[edge];
        out[edge] = extreme;
        before = t[edge];
        from = edge + 1;
    }
    _edges.setPrevious(t[count - 1]);
    _extreme = extreme;
    return extreme;
}

template class RunningExtreme<true>;
template class RunningExtreme<false>;

}  // namespace brellin::analysis
