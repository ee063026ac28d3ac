/*
 * Lends each frame to a caller's function in rectangular form. process() unpacks the frame into
 * two scratch halves, runs the body on views of them, then loads what it left back into the same
 * frame. The halves are made once in the constructor and reused, so a view kept past the call
 * would show later frames.
 */
#include "BrellinSynth/Generators/Spectral/SpectralComplexClosure.h"

#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralStageMath.h"

#include <utility>

namespace brellin {

namespace {

// Called from the first member initialiser, so a bad hop or an empty body stops the program before
// any scratch is made.
SpectralComplexClosure::Body checkedBody(SpectralComplexClosure::Body body, int hopSize) {
    platform::precondition(hopSize > 0, "SpectralComplexClosure: the hop must be above 0");
    platform::precondition(body != nullptr, "SpectralComplexClosure: a closure stage needs a body");
    return body;
}

}  // namespace

// Members initialise in the header's order: _halfSize must stay declared ahead of _real and _imag,
// which take their length from it.
SpectralComplexClosure::SpectralComplexClosure(int fftSize, int hopSize, double sampleRate, Body body)
    : _body(checkedBody(std::move(body), hopSize)),
      _fftSize(fftSize),
      _hopSize(hopSize),
      _sampleRate(sampleRate),
      _halfSize(spectral::checkedHalfSize(fftSize, "SpectralComplexClosure: the FFT size must be a power of two of at least 4")),
      _real(makeSpectralScratch<float>(_halfSize)),
      _imag(makeSpectralScratch<float>(_halfSize)) {}

void SpectralComplexClosure::process(SpectralBuffer& frame, const SynthGraph&) {
    if (frame.fftSize() != _fftSize || !frame.isValid()) return;
    const std::span<float> real(_real.data(), static_cast<std::size_t>(_halfSize));
    const std::span<float> imag(_imag.data(), static_cast<std::size_t>(_halfSize));
    frame.storePacked(real, imag);
    _body(SpectralComplexContext{.real = real,
                                 .imag = imag,
                                 .binCount = _halfSize,
                                 .sampleRate = _sampleRate,
                                 .fftSize = _fftSize,
                                 .hopSize = _hopSize,
                                 .frameIndex = _frameIndex});
    frame.loadPacked(real, imag);
    ++_frameIndex;
}

}  // namespace brellin
