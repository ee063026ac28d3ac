#pragma once
// The latest magnitude spectrum of a spectral chain, for a view to draw: a
// chain stage that copies |bin| of bins 0...N/2 of every frame it sees and
// publishes it, and that a view copies from any thread without ever making
// the render wait. The three captures rotate as ScopeCapture's do
// (CaptureRotation): should slow readers hold both spare captures, a frame
// goes by unpublished rather than be torn or allocated for.
//
//   auto spectrum = std::make_shared<SpectrumCapture>(2048);
//   ... a chain with SpectralStage::mono(spectrum) ...
//   const std::vector<float> bins = spectrum->snapshot();   // a view, 1025 magnitudes
//
// Frames of another FFT size, and invalidated frames, are not captured.
#include "BrellinSynth/Generators/Spectral/SpectralProcessor.h"
#include "BrellinSynth/Scope/CaptureRotation.h"

#include <cstdint>
#include <vector>

namespace brellin {

class SpectrumCapture final : public SpectralProcessor {
public:
    /// `fftSize` a power of two of at least 4 (else the program stops). All
    /// storage is made here.
    explicit SpectrumCapture(int fftSize);

    int fftSize() const { return _fftSize; }
    /// N/2 + 1.
    int binCount() const { return _binCount; }

    /// Render thread: stores the frame's magnitudes and publishes them.
    void process(SpectralBuffer& frame, const SynthGraph& graph) override;

    /// Any thread: a copy of the last published spectrum, binCount() floats;
    /// all zeros before the first.
    std::vector<float> snapshot() const;
    /// Any thread: spectra published so far, so a view can skip a redraw.
    std::uint64_t publicationCount() const { return _rotation.publicationCount(); }
    /// Which capture is filled and which is read.
    const CaptureRotation& rotation() const { return _rotation; }

private:
    float* capture(int index) { return _bins.data() + static_cast<std::size_t>(index) * _binCount; }
    const float* capture(int index) const { return _bins.data() + static_cast<std::size_t>(index) * _binCount; }

    int _fftSize;
    int _binCount;
    /// CaptureRotation::captureCount captures of binCount floats.
    std::vector<float> _bins;
    CaptureRotation _rotation;
};

}  // namespace brellin
