#pragma once
// A chain stage that runs a caller's function on every frame as a packed
// rectangular spectrum, so a spectral effect can be written as a lambda:
//
//   auto halve = std::make_shared<SpectralComplexClosure>(2048, 512, 48000.0,
//       [](const SpectralComplexContext& c) {
//           for (int k = 1; k < c.binCount; ++k) { c.real[k] *= 0.5f; c.imag[k] *= 0.5f; }
//       });
//
// The body runs on the render thread, once per hop: it must not allocate,
// lock, wait or throw. Its views are the stage's own two halves, valid only
// during the call; what it leaves there goes back into the frame (magnitudes
// and phases recomputed, DC and Nyquist from slot 0).
//
// Frames of another FFT size, and invalidated frames, are skipped and not
// counted in frameIndex.
#include "BrellinSynth/Buffers/RTScratchBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralProcessor.h"

#include <cstdint>
#include <functional>
#include <span>

namespace brellin {

struct SpectralComplexContext {
    /// N/2 values: slot 0 the DC value, slot k the real part of bin k.
    std::span<float> real;
    /// N/2 values: slot 0 the Nyquist value, slot k the imaginary part of bin k.
    std::span<float> imag;
    /// N/2: the length of each half.
    int binCount = 0;
    double sampleRate = 0.0;
    int fftSize = 0;
    int hopSize = 0;
    /// 0 for the first frame processed, then one more per frame.
    std::int64_t frameIndex = 0;
};

class SpectralComplexClosure final : public SpectralProcessor {
public:
    using Body = std::function<void(const SpectralComplexContext&)>;

    /// `fftSize` a power of two of at least 4, `hopSize` above 0 and a body:
    /// anything else stops the program. The hop and rate are only handed on.
    SpectralComplexClosure(int fftSize, int hopSize, double sampleRate, Body body);

    void process(SpectralBuffer& frame, const SynthGraph& graph) override;

private:
    Body _body;
    int _fftSize;
    int _hopSize;
    double _sampleRate;
    int _halfSize;
    std::int64_t _frameIndex = 0;
    RTScratchBuffer<float> _real;
    RTScratchBuffer<float> _imag;
};

}  // namespace brellin
