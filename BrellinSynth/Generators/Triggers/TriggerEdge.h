#pragma once
// The rules every generator with a trigger input shares, in one place:
//
// - A rising edge is a trigger sample above 0 whose predecessor is 0 or less.
//   The predecessor of a compute's first sample is the last trigger sample of
//   the compute before (0 after construction), so a trigger positive from the
//   very first sample rises there. A NaN sample never rises, and a NaN
//   predecessor keeps the sample after it from rising: a trigger must be seen
//   at or below 0 before it counts again.
// - The control-rate classes of the trigger families run their rule over
//   every sample of the pull and write one value per pull, in one of two
//   forms: a ramp from the value the previous pull reached, or a constant
//   block. Either way the mul/add stage follows and previousOutputValue takes
//   the block's last output.
//
//   triggers::EdgeDetector edges;                     // predecessor 0
//   for (int i = 0; i < count; ++i) if (edges.rises(trig[i])) held = x[i];
//   int at = triggers::nextRisingEdge(trig, 0, count, edges.previous());
//   edges.setPrevious(triggers::forEachRisingEdge(trig, count, edges.previous(), [&](int n) { ... }));
#include "BrellinSynth/Graph/BlockResult.h"
#include "BrellinSynth/Graph/Generator.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/SynthGraph.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cstring>

namespace brellin::triggers {

/// Whether `sample` rises after `previous`. Written so that NaN on either
/// side fails it.
inline bool isRisingEdge(double sample, double previous) { return sample > 0.0 && previous <= 0.0; }

/// The first rising edge at or after `from`, below `count`, `before` standing
/// for the sample before `from`; `count` when there is none. Scans quiet
/// stretches a group of samples at a time.
inline int nextRisingEdge(const double* samples, int from, int count, double before) {
    return brellin::nextRisingEdge(samples, from, count, before);
}

/// Calls `onEdge(n)` for every rising edge n below `count`, in order, `before`
/// standing for the sample before the first, and returns the last sample (or
/// `before` when `count` is 0). One pass: a group of samples none of which is
/// above 0 holds no edge and is passed over at once, two samples to a vector;
/// a group with one is read sample by sample, however many edges it holds.
template <class OnEdge>
inline double forEachRisingEdge(const double* samples, int count, double before, OnEdge&& onEdge) {
    using Pair = double __attribute__((vector_size(16)));
    constexpr int group = 8;
    const Pair zero = {0.0, 0.0};
    double previous = before;
    int k = 0;
    for (; k + group <= count; k += group) {
        Pair a, b, c, d;
        std::memcpy(&a, samples + k, sizeof a);
        std::memcpy(&b, samples + k + 2, sizeof b);
        std::memcpy(&c, samples + k + 4, sizeof c);
        std::memcpy(&d, samples + k + 6, sizeof d);
        const auto above = (a > zero) | (b > zero) | (c > zero) | (d > zero);
        if ((above[0] | above[1]) == 0) {
            previous = samples[k + group - 1];
            continue;
        }
        for (int n = k; n < k + group; ++n) {
            const double x = samples[n];
            if (isRisingEdge(x, previous)) onEdge(n);
            previous = x;
        }
    }
    for (; k < count; ++k) {
        const double x = samples[k];
        if (isRisingEdge(x, previous)) onEdge(k);
        previous = x;
    }
    return previous;
}

/// A trigger input's memory of its last sample, carried from compute to compute.
class EdgeDetector {
public:
    /// Whether `sample` rises after the sample seen last; then remembers it.
    bool rises(double sample) {
        const bool edge = isRisingEdge(sample, _previous);
        _previous = sample;
        return edge;
    }
    /// The last sample seen: the predecessor of the next one.
    double previous() const { return _previous; }
    /// Remembers `sample` as the last one seen, for a compute that took its
    /// samples in by other means (nextRisingEdge).
    void setPrevious(double sample) { _previous = sample; }

private:
    double _previous = 0.0;
};

/// Channel 0 of a signal or trigger input pulled for `count` samples, or
/// silence (the shared block of zeros) when the pull has no channel. A pull
/// short of `count` stops the program, as every plain read does.
inline const double* pulledOrSilence(const ValidGeneratorInput& input, const SynthGraph& graph, int count) {
    const double* samples = input.read(graph, count, true).pulledChannel(0);
    return samples != nullptr ? samples : zeroSamples();
}

/// The ramp form: channel 0 of `into` moves from `rampTarget` (the value the
/// previous pull reached, before mul/add) to `value`, reaching it on the last
/// sample; the stage follows; `rampTarget` becomes `value` and
/// `previousOutputValue` the last output sample. A pull of 0 samples changes
/// nothing.
inline void writeRampForm(BlockResult into, double& rampTarget, double value, double& previousOutputValue,
                          const MulAddSpec& mulAdd, const SynthGraph& graph, int count) {
    if (count <= 0) return;
    previousOutputValue = fillRampedResult(into, rampTarget, value, mulAdd, graph, count);
    rampTarget = value;
}

/// The constant form: every sample of channel 0 holds `value`; the stage
/// follows and `previousOutputValue` takes the last output sample. A pull of
/// 0 samples changes nothing.
inline void writeConstantForm(BlockResult into, double value, double& previousOutputValue, const MulAddSpec& mulAdd,
                              const SynthGraph& graph, int count) {
    fillHeldResult(into, value, previousOutputValue, mulAdd, graph, count);
}

}  // namespace brellin::triggers
