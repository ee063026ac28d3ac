#pragma once
// A chain stage that delays every interior bin by its own number of frames,
// with its own feedback: spectral delays and smeared echoes. Bin k's delay in
// seconds and its feedback gain are sample k of two mono buffers, which can
// be swapped while the chain runs (each through its own slot: the render
// takes a new buffer up at the next frame, and the one it replaces leaves
// through the engine's kill queue). DC and Nyquist pass as they are.
//
// The frames live in a ring of F = max(ceil(maxDelay rate / hop) + 1, 2)
// complex frames that runs backwards, one slot a frame: bin k's output is
// its value from d frames before, and that stored value is then scaled by
// the feedback and, for d above 0, added into the frame just written. A
// swap never clears the ring.
//
// A delay time is taken in frames, rounded half away from zero and held to
// 0...F - 1 (negative and NaN times as 0); a feedback sample that is not
// finite counts as 0, so a user's buffer can never put a NaN into the ring.
// Without either buffer, with an invalidated one, or for a frame of another
// FFT size or an invalidated frame, the frame passes and the ring stays.
#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Buffers/RTBufferSlot.h"
#include "BrellinSynth/Buffers/RTScratchBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralProcessor.h"

#include <cstdint>
#include <memory>

namespace brellin {

class GraphEngine;

class SpectralBinDelay final : public SpectralProcessor {
public:
    /// The longest ring, in frames.
    static constexpr int maxFrames = 512;

    struct Parameters {
        /// A power of two of at least 4.
        int fftSize = 0;
        /// 0 < hop < fftSize.
        int hopSize = 0;
        /// Mono, at least N/2 samples: seconds per bin.
        std::shared_ptr<BrellinBuffer> delayTimes;
        /// Mono, at least N/2 samples: a gain per bin.
        std::shared_ptr<BrellinBuffer> feedbacks;
        /// Seconds, above 0.
        double maxDelay = 1.0;
        /// Above 0.
        double sampleRate = 0.0;
    };

    /// Values outside their limits, or a ring longer than maxFrames, stop the program.
    explicit SpectralBinDelay(const Parameters& parameters);

    /// F, the ring's length in frames.
    int frameCount() const { return _numFrames; }

    /// Control side, each slot's one producer. Posts `buffer` (none removes
    /// it), which must be mono with at least N/2 samples. False when 8 posts
    /// already wait: the post is dropped, the stage keeps its buffer and the
    /// engine's buffer-slot warning is raised.
    bool setDelayTimes(const std::shared_ptr<BrellinBuffer>& buffer, GraphEngine& engine);
    bool setFeedbacks(const std::shared_ptr<BrellinBuffer>& buffer, GraphEngine& engine);

    void process(SpectralBuffer& frame, const SynthGraph& graph) override;

private:
    int _halfSize;
    int _binCount;
    int _numFrames;
    RTBufferSlot _delayTimesSlot;
    RTBufferSlot _feedbacksSlot;
    RTScratchBuffer<std::int64_t> _delayFramesScratch;
    RTScratchBuffer<float> _feedbackScratch;
    double _framesPerSecond;
    RTScratchBuffer<float> _ringReal;
    RTScratchBuffer<float> _ringImag;
    /// The delayed values gathered for the polar pass.
    RTScratchBuffer<float> _outReal;
    RTScratchBuffer<float> _outImag;
    int _head = 0;
};

}  // namespace brellin
