/*
 * Turns a value that moves in steps into samples. A pull longer than a control block is split into
 * control-block computes, copied one after another into the assembly buffer; the default compute
 * ramps from the last output value to the target. The cache is asked first because a compute
 * advances that value, so a second one would start where the first ended.
 */
#include "BrellinSynth/Graph/ControlGenerator.h"

#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <cstring>

namespace brellin {

namespace {
// What a ramp of no samples hands out: one channel, nothing in it.
double* const emptyChannelTable[1] = {nullptr};
}  // namespace

ControlGenerator::ControlGenerator(int channels, double initialOutputValue)
    : GeneratorBase(channels, channels), _previousOutputValue(initialOutputValue) {}

// The assembly buffer gets no channels here, so a split pull would hand out an empty result;
// BlockRateControlGenerator therefore overrides the pull.
ControlGenerator::ControlGenerator(int channels, double initialOutputValue, WholePulls)
    : GeneratorBase(channels), _previousOutputValue(initialOutputValue) {}

double ControlGenerator::floatValue(const SynthGraph& graph) {
    (void)graph;
    return _previousOutputValue;
}

BlockResult ControlGenerator::computeSamples(const SynthGraph& graph, int count) {
    const double target = floatValue(graph);
    if (count == 0) {
        _previousOutputValue = target;
        return BlockResult{emptyChannelTable, 1, 0};
    }
    checkCount(count);
    fillRamp(_result.channel(0), _previousOutputValue, target, count);
    _previousOutputValue = target;
    return BlockResult{_result.view().channels, 1, count};
}

BlockResult ControlGenerator::calculatedSamples(const SynthGraph& graph, int count) {
    if (servedFromCache(graph, count)) return _cachedResult;
    const int controlBlock = graph.engine->controlBlockSize();
    if (controlBlock >= count) {
        _cachedResult = computeSamples(graph, count);
        return _cachedResult;
    }
    const int bufferChannels = _subBlockBuffer.channelCount();
    platform::precondition(count <= _subBlockBuffer.capacity(), "Control-block pull: count out of range");
    // With a count of 150 and control blocks of 64, the computes take 64, 64 and 22 samples.
    for (int offset = 0; offset < count;) {
        const int n = std::min(count - offset, controlBlock);
        const BlockResult chunk = computeSamples(graph, n);
        const int shared = std::min(chunk.channelCount, bufferChannels);
        if (shared > 0)
            platform::precondition(chunk.length >= n, "Control-block pull: a compute returned too few samples");
        // Copied before the next compute, which may write its chunk into the same output buffer.
        for (int c = 0; c < shared; ++c)
            std::memcpy(_subBlockBuffer.channel(c) + offset, chunk.channel(c), sizeof(double) * n);
        for (int c = shared; c < bufferChannels; ++c) std::fill_n(_subBlockBuffer.channel(c) + offset, n, 0.0);
        offset += n;
    }
    _cachedResult = _subBlockBuffer.view();
    return _cachedResult;
}

}  // namespace brellin
