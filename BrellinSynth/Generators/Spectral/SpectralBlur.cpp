/*
 * Replaces each frame's interior magnitudes by their local means, using a radius that another
 * thread may change between frames.
 */
#include "BrellinSynth/Generators/Spectral/SpectralBlur.h"

#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralStageMath.h"

#include <algorithm>

namespace brellin {

SpectralBlur::SpectralBlur(int fftSize, int radius)
    : _fftSize(fftSize),
      _halfSize(spectral::checkedHalfSize(fftSize, "SpectralBlur: the FFT size must be a power of two of at least 4")),
      _binCount(_halfSize - 1),
      _blurOut(makeSpectralScratch<float>(_binCount)) {
    setRadius(radius);
}

void SpectralBlur::setRadius(int radius) noexcept {
    // A 1024-point FFT holds the radius to 256, and a negative one becomes 0.
    _radius.store(std::clamp(radius, 0, _fftSize / 4), std::memory_order_relaxed);
}

void SpectralBlur::process(SpectralBuffer& frame, const SynthGraph&) {
    if (frame.fftSize() != _fftSize || !frame.isValid()) return;
    // Read once, so one radius serves the whole frame.
    const int r = _radius.load(std::memory_order_relaxed);
    if (r == 0) return;
    float* m = frame.magnitudes() + 1;
    // The means go to scratch first, as later windows still need the unblurred neighbours.
    spectral::boxMeans(m, _blurOut.data(), _binCount, r);
    std::copy_n(_blurOut.data(), _binCount, m);
}

}  // namespace brellin
