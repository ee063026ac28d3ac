#pragma once
// A chain stage that multiplies each frame by a fixed kernel spectrum:
// magnitudes multiply, phases add (wrapped once), DC and Nyquist multiply.
// The kernel is a frame of the stage's FFT size held for the stage's life; a
// kernel or frame that has been invalidated silences the frame (magnitudes,
// DC and Nyquist 0, phases left). Frames of another FFT size pass untouched.
#include "BrellinSynth/Generators/Spectral/SpectralProcessor.h"

#include <memory>

namespace brellin {

class SpectralConvolve final : public SpectralProcessor {
public:
    /// `fftSize` a power of two of at least 4 and a kernel of that size (else
    /// the program stops).
    SpectralConvolve(int fftSize, std::shared_ptr<SpectralBuffer> kernel);

    const std::shared_ptr<SpectralBuffer>& kernel() const { return _other; }

    void process(SpectralBuffer& frame, const SynthGraph& graph) override;

private:
    int _fftSize;
    int _halfSize;
    int _binCount;
    std::shared_ptr<SpectralBuffer> _other;
};

}  // namespace brellin
