#pragma once
// A chain stage that holds one spectrum: on request it captures the next
// frame and from then on gives that frame's magnitudes again and again while
// each bin's phase keeps advancing by the step it advanced per hop before the
// capture, so a held chord sustains at its pitch without the buzz of a
// repeated frame.
//
//   auto freeze = std::make_shared<SpectralFreeze>(2048);
//   ... a chain with SpectralStage::mono(freeze) ...
//   freeze->requestFreeze();     // control side: the next usable frame is held
//   freeze->unfreeze();          // control side: the next frame is live again
//
// Its state is one atomic word, tracking, pending or frozen, so a request and
// a withdrawal from the control side can never cross a capture on the render
// thread: a request moves tracking to pending, the render moves pending to
// frozen after the capture, and unfreeze stores tracking, which a capture in
// progress then cannot overwrite. A request withdrawn before the next frame
// has no effect.
//
// The advance per hop is measured between two frames seen live, so a capture
// waits until two frames have been tracked since construction or since the
// processor was last frozen: at most two hops after the request.
//
// Frames of another FFT size, and invalidated frames, pass untouched.
#include "BrellinSynth/Buffers/RTScratchBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralProcessor.h"

#include <atomic>
#include <cstdint>

namespace brellin {

class SpectralFreeze final : public SpectralProcessor {
public:
    /// `fftSize` a power of two of at least 4 (else the program stops).
    explicit SpectralFreeze(int fftSize);

    /// Control side: when tracking, capture the next usable frame; when a
    /// capture is pending or the spectrum is held, nothing.
    void requestFreeze() noexcept;
    /// Control side: back to the live spectrum at the next frame, from any state.
    void unfreeze() noexcept;

    /// The output is the held spectrum.
    bool isFrozen() const noexcept { return _state.load(std::memory_order_acquire) == frozen; }
    /// A capture waits for its frame.
    bool isCapturePending() const noexcept { return _state.load(std::memory_order_acquire) == pending; }

    void process(SpectralBuffer& frame, const SynthGraph& graph) override;

private:
    enum : std::uint8_t { tracking, pending, frozen };

    void track(const SpectralBuffer& frame);
    void capture(const SpectralBuffer& frame);
    void hold(SpectralBuffer& frame);

    std::atomic<std::uint8_t> _state{tracking};
    int _halfSize;
    float _frozenDc = 0.0f;
    float _frozenNyquist = 0.0f;
    /// Frames tracked since construction or since the render last saw the
    /// spectrum held, up to 2: a capture needs two.
    int _framesTracked = 0;
    RTScratchBuffer<float> _previousPhase;
    RTScratchBuffer<float> _phaseAdvance;
    RTScratchBuffer<float> _frozenMagnitude;
    RTScratchBuffer<float> _frozenPhase;
};

}  // namespace brellin
