#pragma once
// The state every concrete generator carries: the per-segment cache and the
// output buffers its compute writes into. A generator computes at most once per
// engine segment serial; every further pull of that segment that asks for no
// more samples than the cached result holds gets the same result back.
//
// Buffers hold the block size of the engine the generator is built for (see
// buildingBlockSize), so a synthesizer's hot data stays small at small blocks.
#include "BrellinSynth/Graph/BlockResult.h"
#include "BrellinSynth/Graph/Generator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "Platform/Precondition.h"

#include <cassert>
#include <cstdint>

namespace brellin {

class GeneratorBase : public Generator {
public:
    /// The plain cached pull.
    BlockResult calculatedSamples(const SynthGraph& graph, int count) override;
    /// The plain cached pull, for control-rate classes that compute whole pulls
    /// at once instead of control block by control block.
    BlockResult calculatedSamplesBlockRate(const SynthGraph& graph, int count);

    /// The serial of the segment whose result is cached; 0 before the first pull.
    std::uint64_t segmentSerial() const { return _segmentSerial; }
    /// The control-block assembly buffer; no channel for classes that compute
    /// whole pulls at once.
    BlockResult subBlockBuffer() const { return _subBlockBuffer.view(); }

protected:
    /// `channels` output channels (0 or more) of zero samples.
    explicit GeneratorBase(int channels);
    /// With a control-block assembly buffer of `subBlockChannels` channels too.
    GeneratorBase(int channels, int subBlockChannels);

    /// A compute checks first that its output buffers can take `count` samples.
    void checkCount(int count) const {
        // One test guards every write of the compute to follow.
        platform::precondition(_result.channelCount() > 0 && count >= 0 && count <= _result.capacity(),
                               "Generator compute: no output channel, or count out of range");
    }

    /// How a compute ends: applies `mulAdd` (unless it is the identity) to the
    /// first `count` samples of every output channel and returns the result as
    /// the cache keeps it: every sample of the buffer, so any pull of the
    /// segment is served. Control classes end differently (ControlGenerator).
    BlockResult finish(const SynthGraph& graph, int count, const MulAddSpec& mulAdd) {
        const BlockResult result = _result.view();
        mulAdd.applyIfNeeded(result, graph, count);
        return result;
    }
    BlockResult finish(const SynthGraph& graph, int count) {
        (void)graph;
        (void)count;
        return _result.view();
    }

    /// Starts a pull: true when the cache answers it, else the cache is emptied
    /// and stamped with the current segment's serial for the compute to come.
    bool servedFromCache(const SynthGraph& graph, int count) {
        assert(graph.engine != nullptr && "a generator pulled without an engine");
        const std::uint64_t serial = graph.engine->segmentSerial();
        if (_segmentSerial == serial && _cachedResult.channelCount > 0 && _cachedResult.length >= count) return true;
        _segmentSerial = serial;
        // Forget the old result before computing: the compute may overwrite it.
        _cachedResult = BlockResult{};
        return false;
    }

    ResultBuffer _result;
    ResultBuffer _subBlockBuffer;
    std::uint64_t _segmentSerial = 0;
    BlockResult _cachedResult;
};

}  // namespace brellin
