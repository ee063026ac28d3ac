/*
 * Multiplies each frame by a held kernel spectrum in polar form, which is a complex product bin by
 * bin. Over N points that amounts to circular convolution in time, so a response running past the
 * frame's end wraps round to its start.
 */
#include "BrellinSynth/Generators/Spectral/SpectralConvolve.h"

#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralStageMath.h"
#include "Platform/Vector.h"

#include <algorithm>
#include <utility>

namespace brellin {

namespace {

std::shared_ptr<SpectralBuffer> checkedKernel(std::shared_ptr<SpectralBuffer> kernel, int fftSize) {
    platform::precondition(kernel != nullptr && kernel->fftSize() == fftSize,
                           "SpectralConvolve: the kernel must have the stage's FFT size");
    return kernel;
}

}  // namespace

SpectralConvolve::SpectralConvolve(int fftSize, std::shared_ptr<SpectralBuffer> kernel)
    : _fftSize(fftSize),
      _halfSize(spectral::checkedHalfSize(fftSize, "SpectralConvolve: the FFT size must be a power of two of at least 4")),
      _binCount(_halfSize - 1),
      _other(checkedKernel(std::move(kernel), fftSize)) {}

void SpectralConvolve::process(SpectralBuffer& frame, const SynthGraph&) {
    if (frame.fftSize() != _fftSize) return;
    // Interior bins start at index 1: an FFT size of 2048 gives 1023 of them. DC and Nyquist are
    // signed real values and are multiplied apart, below.
    float* magnitudes = frame.magnitudes() + 1;
    const SpectralBuffer& kernel = *_other;
    if (!frame.isValid() || !kernel.isValid()) {
        frame.setDcValue(0.0f);
        frame.setNyquistValue(0.0f);
        std::fill_n(magnitudes, _binCount, 0.0f);
        return;
    }
    float* phases = frame.phases() + 1;
    platform::vec::multiply(magnitudes, kernel.magnitudes() + 1, magnitudes, _binCount);
    platform::vec::add(phases, kernel.phases() + 1, phases, _binCount);
    // Two phases within -π...π sum to within -2π...2π, so one turn is enough to bring them back:
    // 3.0 + 1.0 = 4.0 becomes about -2.28.
    wrapPhasesOnce(phases, _binCount);
    frame.setDcValue(frame.dcValue() * kernel.dcValue());
    frame.setNyquistValue(frame.nyquistValue() * kernel.nyquistValue());
}

}  // namespace brellin
