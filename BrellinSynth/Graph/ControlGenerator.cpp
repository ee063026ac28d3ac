#include "BrellinSynth/Graph/ControlGenerator.h"

#include "Platform/Precondition.h"

#include <algorithm>
#include <cstring>

namespace brellin {

ControlGenerator::ControlGenerator(int channels, double initialOutputValue)
    : GeneratorBase(channels), _previousOutputValue(initialOutputValue), _rampBuffer(1) {}

double ControlGenerator::floatValue(const SynthGraph& graph) {
    (void)graph;
    return _previousOutputValue;
}

BlockResult ControlGenerator::computeSamples(const SynthGraph& graph, int count) {
    platform::precondition(count >= 0 && count <= blockResultCapacity, "Control ramp: count out of range");
    const double target = floatValue(graph);
    const double start = _previousOutputValue;
    double* out = _rampBuffer.channel(0);
    const double span = target - start;
    for (int i = 0; i < count; ++i) out[i] = start + (i + 1) * span / count;
    // The last sample lands on the target exactly, whatever the rounding of the steps.
    if (count > 0) out[count - 1] = target;
    _previousOutputValue = target;
    return _rampBuffer.view(count);
}

BlockResult ControlGenerator::calculatedSamples(const SynthGraph& graph, int count) {
    if (servedFromCache(graph, count)) return _cachedResult;
    const int controlBlock = graph.engine->controlBlockSize();
    if (controlBlock >= count) {
        const BlockResult result = computeSamples(graph, count);
        _cachedResult = result;
        return result;
    }
    platform::precondition(_subBlockBuffer.channelCount() > 0,
                           "Control-block pull: the sub-block buffer was never set up");
    const int bufferChannels = _subBlockBuffer.channelCount();
    for (int offset = 0; offset < count;) {
        const int n = std::min(count - offset, controlBlock);
        const BlockResult chunk = computeSamples(graph, n);
        const int shared = std::min(chunk.channelCount, bufferChannels);
        if (shared > 0)
            platform::precondition(chunk.length >= n, "Control-block pull: a compute returned too few samples");
        for (int c = 0; c < shared; ++c)
            std::memcpy(_subBlockBuffer.channel(c) + offset, chunk.channel(c), sizeof(double) * n);
        for (int c = shared; c < bufferChannels; ++c)
            std::fill_n(_subBlockBuffer.channel(c) + offset, n, 0.0);
        offset += n;
    }
    _cachedResult = _subBlockBuffer.view();
    return _cachedResult;
}

}  // namespace brellin
