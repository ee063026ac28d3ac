#pragma once
// The contract every unit generator keeps. A generator is pulled on the render
// thread by the nodes and generators that consume it; it computes at most once
// per render segment (see GeneratorBase for the cache) and hands out views of
// its own buffers. Generators are held by std::shared_ptr.
#include "BrellinSynth/Graph/BlockResult.h"
#include "BrellinSynth/Graph/ProcessingRate.h"
#include "BrellinSynth/Graph/SynthGraph.h"

#include <cstdint>

namespace brellin {

class Generator {
public:
    virtual ~Generator() = default;
    Generator() = default;
    // Views handed out point into the generator itself: it must never move.
    Generator(const Generator&) = delete;
    Generator& operator=(const Generator&) = delete;

    /// `count` samples (0 to the engine's block size) of every output channel
    /// for the segment being rendered, served from the per-segment cache when
    /// it can be. Only the first `count` samples of each channel are meaningful.
    virtual BlockResult calculatedSamples(const SynthGraph& graph, int count) = 0;
    /// The current scalar value.
    virtual double floatValue(const SynthGraph& graph) = 0;
    /// floatValue truncated toward zero, saturating: NaN gives 0, values beyond
    /// the 64-bit range (infinities included) give its limits.
    virtual std::int64_t intValue(const SynthGraph& graph);
    /// Whether the output changes in steps a reader may want to smooth.
    virtual bool needsInterpolation() const;
    /// Channel 0 of a pull of `count` samples, or `count` zeros when the pull
    /// has no channel. `previousValue` serves inputs that are not generators.
    virtual const double* sampleBlock(const SynthGraph& graph, int count, double previousValue);

    virtual ProcessingRate rate() const = 0;
    virtual int outputChannelCount() const { return 1; }

    /// Computes `count` new samples of every output channel, without any cache,
    /// advancing the generator's state by `count` samples. Only the pulls call it.
    virtual BlockResult computeSamples(const SynthGraph& graph, int count) = 0;
};

/// 512 zeros, for pulls that must answer with samples where a result has none.
const double* zeroSamples();

}  // namespace brellin
