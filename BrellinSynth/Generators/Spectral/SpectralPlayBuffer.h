#pragma once
// Plays a recording of frames at any rate: a spectral source that writes one
// frame per hop into its own spectralBuffer() for a chain in source mode to
// resynthesise, its magnitudes read at the play position and each bin's
// phase advanced every hop by the advance recorded there over one hop (phase
// vocoding; backwards for a negative rate, not at all at rate 0), so half
// speed lasts twice as long at the same pitch. Its own output is silence.
//
//   auto player = SpectralPlayBuffer::make({.frames = recording, .fftSize = 2048, .hopSize = 512,
//                                           .doneAction = DoneAction::freeNode, .rate = 0.5});
//   auto chain = std::make_shared<SpectralChain::Audio>(SpectralChain::SourceParameters{
//       .source = player, .fftSize = 2048, .hopSize = 512});
//   player->setRate(-1.0);           // control side: from the next frame on, backwards
//   player->reset(0.0);              // control side: from frame 0 again at the next frame
//
// The first frame played, and the first after a reset, start from the
// recording's own phases at the position, not from zeros.
//
// The play position counts frames of the A = min(frameCount, framesWritten)
// usable ones and moves by the rate every hop. Looping, a position at or past
// A wraps back into startPos...A; otherwise playback ends there: the frame is
// silenced (magnitudes, DC and Nyquist zero) and invalidated, so the chain
// falls silent rather than repeating the last frame, and with
// DoneAction::freeNode isDone() turns true for the engine's autofree. With
// DoneAction::loop it starts over at startPos instead. A backward play holds
// frame 0 and never ends there. With no usable frame the player is silent and
// counts as ended.
//
// Values read while running are never refused: a NaN rate holds the position,
// a reset target that is not finite means startPos, and positions are
// clamped to the recording before they become frame indices.
#include "BrellinSynth/Buffers/RTScratchBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralFramePlayback.h"
#include "BrellinSynth/Generators/Spectral/SpectralProcessor.h"
#include "BrellinSynth/Graph/DoneAction.h"
#include "BrellinSynth/Graph/DoneActionWatchable.h"

#include <atomic>
#include <memory>

namespace brellin {

class SpectralFrameBuffer;

class SpectralPlayBuffer final : public SpectralBufferGenerator, public DoneActionWatchable {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    struct Parameters {
        /// The recording (required).
        std::shared_ptr<SpectralFrameBuffer> frames = nullptr;
        /// Must be the recording's.
        int fftSize = 0;
        /// At least 1.
        int hopSize = 0;
        /// Wrap into startPos...A instead of ending.
        bool loop = false;
        DoneAction doneAction = DoneAction::nothing;
        /// Frames per hop; negative plays backwards.
        double rate = 1.0;
        /// The frame playing starts from, and where a loop wraps to: finite.
        double startPos = 0.0;
    };

    /// Builds the player; with DoneAction::freeNode it becomes the autofree
    /// probe of the synthesizer being built. A missing recording, another FFT
    /// size, a hop below 1 or a start that is not finite stops the program.
    static std::shared_ptr<SpectralPlayBuffer> make(const Parameters& parameters);
    SpectralPlayBuffer(Passkey, const Parameters& parameters);

    const std::shared_ptr<SpectralBuffer>& spectralBuffer() const override { return _spectralBuffer; }
    int hopSize() const override { return _hopSize; }
    const std::shared_ptr<SpectralFrameBuffer>& frames() const { return _frameBuffer; }

    /// Frames per hop, read at each frame. Any thread. (rate() is the
    /// generator's processing rate.)
    double playRate() const noexcept { return _rate.load(std::memory_order_acquire); }
    void setRate(double rate) noexcept { _rate.store(rate, std::memory_order_release); }
    /// Any thread: the next frame plays from `framePosition` (startPos when
    /// it is not finite), an ended playback included.
    void reset(double framePosition) noexcept;
    DoneAction doneAction() const noexcept { return _doneAction; }
    /// True once a one-shot playback with DoneAction::freeNode has ended.
    bool isDone() const override { return _needsFree.load(std::memory_order_acquire); }

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    void writeFrame();
    /// The end of a one-shot playback.
    void end();
    /// Zero magnitudes, DC and Nyquist, marked invalid.
    void silence(SpectralBuffer& frame);

    std::shared_ptr<SpectralBuffer> _spectralBuffer;
    int _hopSize;
    std::shared_ptr<SpectralFrameBuffer> _frameBuffer;
    double _startPos;
    bool _loop;
    DoneAction _doneAction;
    std::atomic<double> _rate;
    std::atomic<bool> _resetRequested{false};
    std::atomic<double> _resetTarget{0.0};
    spectral::HopClock _hopClock;
    double _playPos;
    bool _isDone = false;
    bool _didInvalidate = false;
    /// The next frame takes the recording's phases rather than advancing:
    /// the first frame played, and the first after a reset.
    bool _seedPhases = true;
    std::atomic<bool> _needsFree{false};
    int _halfSize;
    int _binCount;
    RTScratchBuffer<float> _synthPhase;
    RTScratchBuffer<float> _interpMag;
    RTScratchBuffer<float> _phaseDelta;
};

}  // namespace brellin
