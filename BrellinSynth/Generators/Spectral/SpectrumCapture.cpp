/*
 * The render fills the back capture and publishes it through the rotation, while snapshot copies
 * the capture the rotation hands to its reader. All captures lie end to end in one array sized at
 * construction.
 */
#include "BrellinSynth/Generators/Spectral/SpectrumCapture.h"

#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <cmath>

namespace brellin {

namespace {

int checkedSize(int fftSize) {
    platform::precondition(fftSize >= 4 && fftSize <= (1 << 24) && (fftSize & (fftSize - 1)) == 0,
                           "SpectrumCapture: the FFT size must be a power of two of at least 4");
    return fftSize;
}

}  // namespace

// The size is checked in the first initialiser, before the array length is worked out from it.
SpectrumCapture::SpectrumCapture(int fftSize)
    : _fftSize(checkedSize(fftSize)),
      _binCount(fftSize / 2 + 1),
      _bins(static_cast<std::size_t>(CaptureRotation::captureCount) * static_cast<std::size_t>(_binCount), 0.0f) {}

void SpectrumCapture::process(SpectralBuffer& frame, const SynthGraph&) {
    if (frame.fftSize() != _fftSize || !frame.isValid()) return;
    // Readers held both spare captures at the last publication: try again now.
    if (_rotation.backCapture() == CaptureRotation::noCapture) _rotation.publish();
    const int back = _rotation.backCapture();
    if (back == CaptureRotation::noCapture) return;
    float* bins = capture(back);
    // For N = 2048, h is 1024: DC goes to element 0, the 1023 interior bins to 1...1023 and
    // Nyquist to 1024. The two end values are signed, hence the fabs.
    const int h = _binCount - 1;
    bins[0] = std::fabs(frame.dcValue());
    std::copy_n(frame.magnitudes() + 1, h - 1, bins + 1);
    bins[h] = std::fabs(frame.nyquistValue());
    // Must come last: publishing offers the capture to readers, so every bin has to be written by
    // then.
    _rotation.publish();
}

std::vector<float> SpectrumCapture::snapshot() const {
    // Made before announcing, so nothing can throw while a capture is held.
    std::vector<float> copy(static_cast<std::size_t>(_binCount));
    _rotation.read([&](int index) { std::copy_n(capture(index), _binCount, copy.begin()); });
    return copy;
}

}  // namespace brellin
