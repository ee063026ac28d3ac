#include "BrellinSynth/Generators/Demand/DemandEdges.h"

#include "BrellinSynth/Graph/BlockResult.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "BrellinSynth/Graph/SynthGraph.h"

#include <array>

namespace brellin::demandedges {

namespace {

// Stands in for an input that delivers no channel: made once, never written.
const std::array<double, blockResultCapacity> zeroBlock{};

}  // namespace

const double* readChannel(const ValidGeneratorInput& input, const SynthGraph& graph, int count) {
    const InputSamples samples = input.read(graph, count, true);
    const double* channel = samples.pulledChannel(0);
    return channel != nullptr ? channel : zeroBlock.data();
}

EdgeInput readEdges(const ValidGeneratorInput& input, const SynthGraph& graph, int count) {
    return {readChannel(input, graph, count), input.isConstant()};
}

int nextRisingEdge(const EdgeInput& input, int from, int count, double before) {
    // A constant repeats its value: only its first sample can rise.
    if (input.isConstant) return from == 0 && count > 0 && isRisingEdge(input.samples[0], before) ? 0 : count;
    return brellin::nextRisingEdge(input.samples, from, count, before);
}

}  // namespace brellin::demandedges
