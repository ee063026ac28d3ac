#pragma once
// A phase-vocoder chain stage that shifts pitch by a ratio: every interior
// bin's magnitude moves to the bin nearest ratio times its index (sources
// landing on one bin add), and each output bin's phase advances by the true
// frequency measured at its source bin, times the ratio, so a shifted tone
// stays coherent from frame to frame. DC and Nyquist come out 0.
//
//   auto up = std::make_shared<SpectralPitchShift>(2048, 512, 1.5);
//   up->setPitchRatio(2.0);                 // any thread, read once per frame
//
// The ratio is stored as written; the one in use is clamped to 1/N...N (NaN
// as 1), which keeps every bin index far inside the integer range and
// changes nothing audible: beyond those bounds every bin already lands past
// Nyquist or on DC. Frames of another FFT size, and invalidated frames, pass
// untouched.
#include "BrellinSynth/Buffers/RTScratchBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralProcessor.h"

#include <atomic>

namespace brellin {

class SpectralPitchShift final : public SpectralProcessor {
public:
    /// `fftSize` a power of two of at least 4, 0 < `hopSize` < `fftSize`
    /// (else the program stops).
    SpectralPitchShift(int fftSize, int hopSize, double pitchRatio);

    void setPitchRatio(double ratio) noexcept { _pitchRatio.store(static_cast<float>(ratio), std::memory_order_relaxed); }
    double pitchRatio() const noexcept { return _pitchRatio.load(std::memory_order_relaxed); }

    void process(SpectralBuffer& frame, const SynthGraph& graph) override;

private:
    int _halfSize;
    int _binCount;
    float _twoPiHopOverFFT;
    float _fftOverTwoPiHop;
    std::atomic<float> _pitchRatio;
    RTScratchBuffer<float> _prevPhase;
    RTScratchBuffer<float> _synthPhase;
    RTScratchBuffer<float> _shiftedMag;
    RTScratchBuffer<float> _trueFreqBin;
};

}  // namespace brellin
