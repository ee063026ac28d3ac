#pragma once
// The state every concrete generator carries: the per-segment cache and the
// output buffers its compute writes into. A generator computes at most once per
// engine segment serial; every further pull of that segment that asks for no
// more samples than the cached result holds gets the same result back.
#include "BrellinSynth/Graph/BlockResult.h"
#include "BrellinSynth/Graph/Generator.h"

#include <cstdint>
#include <optional>
#include <string>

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
    void setSegmentSerial(std::uint64_t serial) { _segmentSerial = serial; }
    BlockResult cachedResult() const { return _cachedResult; }
    void setCachedResult(BlockResult result) { _cachedResult = result; }
    /// The control-block assembly buffer; no channel unless set up.
    BlockResult subBlockBuffer() const { return _subBlockBuffer.view(); }

    /// A label for diagnostics; nothing in a pull reads it.
    std::optional<std::string> debugTag;

protected:
    /// `channels` output channels of 512 zero samples (0 or more).
    explicit GeneratorBase(int channels);

    /// Gives the control-block assembly `channels` channels of 512 samples.
    /// Control-rate classes that assemble their pulls from control blocks call
    /// it from their constructor with their output channel count.
    void setupSubBlockBuffer(int channels);
    /// A compute checks first that its output buffers can take `count` samples.
    void checkCount(int count) const;

    /// Starts a pull: true when the cache answers it, else the cache is emptied
    /// and stamped with the current segment's serial for the compute to come.
    bool servedFromCache(const SynthGraph& graph, int count);

    ResultBuffer _result;
    ResultBuffer _subBlockBuffer;
    std::uint64_t _segmentSerial = 0;
    BlockResult _cachedResult;
};

}  // namespace brellin
