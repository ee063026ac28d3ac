#pragma once
// Scrubs a recording of frames: a spectral source that writes, once per hop,
// the frame at a position of the recording into its own spectralBuffer(),
// which a chain in source mode resynthesises. Its own output is silence.
//
//   auto scrub = std::make_shared<SpectralBufferRead>(SpectralBufferRead::Parameters{
//       .frames = recording, .fftSize = 2048, .hopSize = 512, .position = 0.5});
//   auto chain = std::make_shared<SpectralChain::Audio>(SpectralChain::SourceParameters{
//       .source = scrub, .fftSize = 2048, .hopSize = 512});
//
// The position is a fraction of the recorded frames: 0 the first, 1 the last
// of the A = min(frameCount, framesWritten) usable ones; it is read once per
// hop, clamped to 0...1, NaN as 0. Between two frames the magnitudes, DC and
// Nyquist interpolate linearly and each phase along the shorter arc. With no
// usable frame the source's frame is left as it was.
//
// The hop clock counts the samples pulled: every hopSize-th writes a frame,
// so a chain over it, whose blocks are no longer than the hop, sees the new
// frame in the block its own hop falls in.
#include "BrellinSynth/Buffers/RTScratchBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralFramePlayback.h"
#include "BrellinSynth/Generators/Spectral/SpectralProcessor.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <memory>

namespace brellin {

class SpectralFrameBuffer;

class SpectralBufferRead final : public SpectralBufferGenerator {
public:
    struct Parameters {
        /// The recording (required).
        std::shared_ptr<SpectralFrameBuffer> frames = nullptr;
        /// Must be the recording's.
        int fftSize = 0;
        /// At least 1.
        int hopSize = 0;
        /// 0...1 of the recording, read once per hop.
        ValidGeneratorInput position = 0.0;
    };

    /// A missing recording, another FFT size or a hop below 1 stops the program.
    explicit SpectralBufferRead(const Parameters& parameters);

    const std::shared_ptr<SpectralBuffer>& spectralBuffer() const override { return _spectralBuffer; }
    int hopSize() const override { return _hopSize; }
    const std::shared_ptr<SpectralFrameBuffer>& frames() const { return _frameBuffer; }

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    void writeFrame(const SynthGraph& graph);

    std::shared_ptr<SpectralBuffer> _spectralBuffer;
    int _hopSize;
    std::shared_ptr<SpectralFrameBuffer> _frameBuffer;
    ValidGeneratorInput _position;
    spectral::HopClock _hopClock;
    int _binCount;
    RTScratchBuffer<float> _interpMag;
    RTScratchBuffer<float> _interpPhase;
};

}  // namespace brellin
