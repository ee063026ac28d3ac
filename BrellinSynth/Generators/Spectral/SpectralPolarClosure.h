#pragma once
// A chain stage that runs a caller's function on every frame's own
// magnitudes and phases, so a spectral effect can be written as a lambda:
//
//   auto gate = std::make_shared<SpectralPolarClosure>(2048, 512, 48000.0,
//       [](const SpectralPolarContext& c) {
//           for (float& m : c.magnitudes) m = m < 0.01f ? 0.0f : m;
//       });
//
// The body runs on the render thread, once per hop: it must not allocate,
// lock, wait or throw. Its views start at bin 1 of the frame itself and are
// valid only during the call; DC and Nyquist are handed over as two signed
// values the body may change.
//
// Frames of another FFT size, and invalidated frames, are skipped and not
// counted in frameIndex.
#include "BrellinSynth/Generators/Spectral/SpectralProcessor.h"

#include <cstdint>
#include <functional>
#include <span>

namespace brellin {

struct SpectralPolarContext {
    /// N/2 - 1 values: element j is the magnitude of bin j + 1.
    std::span<float> magnitudes;
    /// N/2 - 1 values: element j is the phase of bin j + 1.
    std::span<float> phases;
    /// The frame's signed DC value, read and written.
    float* dcValue = nullptr;
    /// The frame's signed Nyquist value, read and written.
    float* nyquistValue = nullptr;
    /// N/2 - 1.
    int binCount = 0;
    double sampleRate = 0.0;
    int fftSize = 0;
    int hopSize = 0;
    /// 0 for the first frame processed, then one more per frame.
    std::int64_t frameIndex = 0;
};

class SpectralPolarClosure final : public SpectralProcessor {
public:
    using Body = std::function<void(const SpectralPolarContext&)>;

    /// `fftSize` a power of two of at least 4, `hopSize` above 0 and a body:
    /// anything else stops the program. The hop and rate are only handed on.
    SpectralPolarClosure(int fftSize, int hopSize, double sampleRate, Body body);

    void process(SpectralBuffer& frame, const SynthGraph& graph) override;

private:
    Body _body;
    int _fftSize;
    int _hopSize;
    double _sampleRate;
    int _binCount;
    std::int64_t _frameIndex = 0;
    float _dc = 0.0f;
    float _nyquist = 0.0f;
};

}  // namespace brellin
