#pragma once
// Resynthesises a recording of frames with a bank of sines, one per bin, each
// fixed at its bin's centre frequency and weighted by that bin's magnitude at
// a position in the recording: a frozen or slowly scanned spectrum without a
// transform.
//
//   auto bank = std::make_shared<AdditiveSynthesizer::Audio>(AdditiveSynthesizer::Parameters{
//       .frames = recording, .position = scan, .partials = 255, .mul = 0.5});
//
// The position, 0 for the first and 1 for the last of the A = min(frameCount,
// framesWritten) usable frames, is read once per block (clamped, NaN as 0) and
// the magnitudes interpolated there. The sines run at k x S / N Hz for the
// recording's rate S (the engine's when it has none), their phase steps fixed
// on the first block from the engine's rate then; bins above the engine's
// Nyquist frequency are muted, so a recording made at a higher rate never
// aliases. With no usable frame the output is silence, mul and add unapplied.
//
// The magnitudes are used at the chain's analysis scale; mul scales the sum.
// Per sample it runs one vector add, one vector sine and one dot product over
// the partials. Phases are reduced once per block of the bank's own: every
// 512 samples it has made, so a block cut into segments gives the same bits
// as a whole one, and no phase grows beyond what the vector sine reduces
// exactly.
#include "BrellinSynth/Buffers/RTScratchBuffer.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <memory>

namespace brellin {

class SpectralFrameBuffer;

namespace AdditiveSynthesizer {

struct Parameters {
    /// The recording (required).
    std::shared_ptr<SpectralFrameBuffer> frames = nullptr;
    /// 0...1 of the recording, read once per block.
    ValidGeneratorInput position = 0.0;
    /// Bins 1...partials sound; below 1 or beyond N/2 - 1, all N/2 - 1 of them.
    int partials = 0;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Audio final : public AudioGenerator {
public:
    /// A missing recording stops the program.
    explicit Audio(const Parameters& parameters);

    /// The bins that sound: 1...activePartials().
    int activePartials() const { return _activePartials; }
    const std::shared_ptr<SpectralFrameBuffer>& frames() const { return _frameBuffer; }

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    std::shared_ptr<SpectralFrameBuffer> _frameBuffer;
    ValidGeneratorInput _position;
    int _halfSize;
    int _activePartials;
    bool _phaseIncrementsComputed = false;
    static constexpr int reductionPeriod = 512;
    int _samplesSinceReduction = 0;
    RTScratchBuffer<float> _interpMag;
    RTScratchBuffer<float> _phases;
    RTScratchBuffer<float> _phaseIncrements;
    RTScratchBuffer<float> _sinBuf;
    MulAddSpec _mulAdd;
};

}  // namespace AdditiveSynthesizer
}  // namespace brellin
