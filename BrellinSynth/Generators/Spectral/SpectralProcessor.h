#pragma once
// What spectral components are to a spectral chain (SpectralChain.h): the
// stages that edit its frame, the fan-out that makes several output spectra
// from it, and the generators whose frames a chain resynthesises instead of
// analysing its input. A chain calls its stages between hops on the render
// thread, so none of these may allocate, lock, wait or throw there; the
// control side reaches a running processor through atomics only.
//
// Most processors begin by leaving the frame alone when its FFT size is not
// the one they were built for or when it has been invalidated; the chain
// itself never looks at validity.
#include "BrellinSynth/Buffers/RTScratchBuffer.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/SynthGraph.h"

#include <cstdint>
#include <memory>
#include <type_traits>

namespace brellin {

class SpectralBuffer;

/// A stage that works on the chain's frame alone.
class SpectralProcessor {
public:
    virtual ~SpectralProcessor() = default;
    /// One frame, in place. `graph` is the segment being rendered: a processor
    /// that lets go of a buffer hands it off through it (SynthGraph::handOff).
    virtual void process(SpectralBuffer& frame, const SynthGraph& graph) = 0;
};

/// A stage that also reads the current frame of another chain, its side chain.
class SpectralProcessor2 {
public:
    virtual ~SpectralProcessor2() = default;
    /// One frame, in place, with the side chain's frame read only.
    virtual void process(SpectralBuffer& frame, const SpectralBuffer& sideChain, const SynthGraph& graph) = 0;
};

/// After the stages: makes one output spectrum per channel of the chain.
class SpectralFanOutProcessor {
public:
    virtual ~SpectralFanOutProcessor() = default;
    /// How many output spectra it makes: the chain's channels. At least 1.
    virtual int outputChannelCount() const = 0;
    /// Writes spectrum `channel` (0-based) into `destination` from the processed frame.
    virtual void process(const SpectralBuffer& frame, SpectralBuffer& destination, int channel) = 0;
};

/// An audio generator that writes frames into a SpectralBuffer of its own as
/// it runs, one per hop: a chain in source mode resynthesises them in place
/// of an analysis. The chain pulls it first in each of its blocks.
class SpectralBufferGenerator : public AudioGenerator {
public:
    /// The frame it writes; never null.
    virtual const std::shared_ptr<SpectralBuffer>& spectralBuffer() const = 0;
    virtual int hopSize() const = 0;

protected:
    using AudioGenerator::AudioGenerator;
};

/// The one allocation of a spectral component's per-bin arrays: `count`
/// elements (at least 1, else the program stops), all zero. Floats, or 8-byte
/// elements for integer arrays. Made where the component is built.
template <typename T>
    requires(std::is_same_v<T, float> || (std::is_arithmetic_v<T> && sizeof(T) == 8))
RTScratchBuffer<T> makeSpectralScratch(std::int64_t count) {
    return RTScratchBuffer<T>(count);
}

}  // namespace brellin
