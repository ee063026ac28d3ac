#pragma once
// A chain stage that smears magnitudes across neighbouring bins: each
// interior bin becomes the mean of the bins within `radius` of it, the window
// shrinking at both ends of the interior. Phases, DC and Nyquist stay.
// Frames of another FFT size, and invalidated frames, pass untouched.
#include "BrellinSynth/Buffers/RTScratchBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralProcessor.h"

#include <atomic>

namespace brellin {

class SpectralBlur final : public SpectralProcessor {
public:
    /// `fftSize` a power of two of at least 4 (else the program stops).
    SpectralBlur(int fftSize, int radius);

    /// Any thread; clamped to 0...N/4 (0 leaves frames alone).
    void setRadius(int radius) noexcept;
    int radius() const noexcept { return _radius.load(std::memory_order_relaxed); }

    void process(SpectralBuffer& frame, const SynthGraph& graph) override;

private:
    int _fftSize;
    int _halfSize;
    int _binCount;
    std::atomic<int> _radius{0};
    /// Bin k at element k - 1.
    RTScratchBuffer<float> _blurOut;
};

}  // namespace brellin
