#pragma once
// The edge scan the sample-and-hold generators share: a trigger or reset
// input's channel 0 for one pull, and where its next rising edge lies. A
// sample is a rising edge when it is above 0 and the one before is at most 0;
// a NaN is never an edge and, as the sample before, blocks one.
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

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

}  // namespace demandedges
}  // namespace brellin
