#pragma once
// The edge scan the sample-and-hold generators share: a trigger or reset
// input's channel 0 for one pull, and where its next rising edge lies. A
// sample is a rising edge when it is above 0 and the one before is at most 0;
// a NaN is never an edge and, as the sample before, blocks one.
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <algorithm>

namespace brellin {

struct SynthGraph;

namespace demandedges {

inline bool isRisingEdge(double sample, double previous) { return sample > 0.0 && previous <= 0.0; }

/// An input's channel 0 for a pull, and whether it is a constant, whose
/// samples are all one value.
struct EdgeInput {
    const double* samples;
    bool isConstant;
};

/// Channel 0 of an input's pull of `count` samples; zeros when it has no channel.
const double* readChannel(const ValidGeneratorInput& input, const SynthGraph& graph, int count);
EdgeInput readEdges(const ValidGeneratorInput& input, const SynthGraph& graph, int count);
/// The first rising edge at or after `from`, `before` being the sample ahead
/// of `from`; `count` when there is none.
int nextRisingEdge(const EdgeInput& input, int from, int count, double before);

/// The held value written over an audio pull of `count` samples, in runs
/// from one edge of either input to the next. A reset edge calls
/// onReset(held) before a trigger edge on the same sample calls
/// onTrigger(index, held), so the two together give the first value.
/// `prevTrig` and `prevReset` carry the last samples across pulls. Returns
/// the value held at the end.
template <class OnReset, class OnTrigger>
double holdOverAudioPull(const EdgeInput& trig, const EdgeInput& reset, double& prevTrig, double& prevReset, double held,
                         double* out, int count, OnReset onReset, OnTrigger onTrigger) {
    int nextTrig = nextRisingEdge(trig, 0, count, prevTrig);
    int nextReset = nextRisingEdge(reset, 0, count, prevReset);
    int i = 0;
    while (i < count) {
        const int edge = std::min(nextTrig, nextReset);
        std::fill(out + i, out + edge, held);
        if (edge == count) break;
        if (edge == nextReset) {
            onReset(held);
            nextReset = nextRisingEdge(reset, edge + 1, count, reset.samples[edge]);
        }
        if (edge == nextTrig) {
            onTrigger(edge, held);
            nextTrig = nextRisingEdge(trig, edge + 1, count, trig.samples[edge]);
        }
        out[edge] = held;
        i = edge + 1;
    }
    prevTrig = trig.samples[count - 1];
    prevReset = reset.samples[count - 1];
    return held;
}

/// The control form's rule over one pull: only the first trigger edge is
/// taken, unless a reset edge on a sample without a trigger edge re-arms it.
/// Callbacks and carried samples as holdOverAudioPull; returns the value held
/// at the end.
template <class OnReset, class OnTrigger>
double holdOverControlPull(const double* trig, const double* reset, double& prevTrig, double& prevReset, double held,
                           int count, OnReset onReset, OnTrigger onTrigger) {
    bool triggerTaken = false;
    for (int i = 0; i < count; ++i) {
        const bool resetEdge = isRisingEdge(reset[i], prevReset);
        prevReset = reset[i];
        if (resetEdge) onReset(held);
        const bool trigEdge = isRisingEdge(trig[i], prevTrig);
        prevTrig = trig[i];
        if (trigEdge && (!triggerTaken || resetEdge)) {
            onTrigger(i, held);
            triggerTaken = true;
        } else if (resetEdge && !trigEdge) {
            triggerTaken = false;
        }
    }
    return held;
}

}  // namespace demandedges
}  // namespace brellin
