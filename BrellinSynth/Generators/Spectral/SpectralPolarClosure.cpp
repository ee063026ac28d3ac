/*
 * Lets a caller's body edit a frame in place during process. Interior magnitudes and phases are
 * passed as spans over the frame's own storage, while DC and Nyquist travel through the members
 * _dc and _nyquist and are written back after the call.
 */
#include "BrellinSynth/Generators/Spectral/SpectralPolarClosure.h"

#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralStageMath.h"

#include <utility>

namespace brellin {

namespace {

// Refuses an empty body at construction, so process can call _body without testing it on each
// frame.
SpectralPolarClosure::Body checkedBody(SpectralPolarClosure::Body body, int hopSize) {
    platform::precondition(hopSize > 0, "SpectralPolarClosure: the hop must be above 0");
    platform::precondition(body != nullptr, "SpectralPolarClosure: a closure stage needs a body");
    return body;
}

}  // namespace

SpectralPolarClosure::SpectralPolarClosure(int fftSize, int hopSize, double sampleRate, Body body)
    : _body(checkedBody(std::move(body), hopSize)),
      _fftSize(fftSize),
      _hopSize(hopSize),
      _sampleRate(sampleRate),
      _binCount(spectral::checkedHalfSize(fftSize, "SpectralPolarClosure: the FFT size must be a power of two of at least 4") - 1) {}

void SpectralPolarClosure::process(SpectralBuffer& frame, const SynthGraph&) {
    if (frame.fftSize() != _fftSize || !frame.isValid()) return;
    _dc = frame.dcValue();
    _nyquist = frame.nyquistValue();
    const auto count = static_cast<std::size_t>(_binCount);
    // The spans start at bin 1, so index j is bin j + 1: at 48000 Hz and FFT size 2048, index 0
    // lies at about 23.4 Hz.
    _body(SpectralPolarContext{.magnitudes = std::span<float>(frame.magnitudes() + 1, count),
                               .phases = std::span<float>(frame.phases() + 1, count),
                               .dcValue = &_dc,
                               .nyquistValue = &_nyquist,
                               .binCount = _binCount,
                               .sampleRate = _sampleRate,
                               .fftSize = _fftSize,
                               .hopSize = _hopSize,
                               .frameIndex = _frameIndex});
    frame.setDcValue(_dc);
    frame.setNyquistValue(_nyquist);
    // Counts only the frames given to the body; a skipped frame leaves the index as it was.
    ++_frameIndex;
}

}  // namespace brellin
