/*
 * Separates a frame's magnitudes into envelope and residual, resamples the envelope along the
 * bins, and multiplies the two back together. The constructor fixes the envelope method and sizes
 * the scratch arrays, which process then reuses for each frame. The ratio alone can change while
 * running; it passes from setShiftRatio to process through an atomic.
 */
#include "BrellinSynth/Generators/Spectral/SpectralFormantShift.h"

#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Generators/Spectral/CepstralEnvelopeEstimator.h"
#include "BrellinSynth/Generators/Spectral/SpectralStageMath.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace brellin {

namespace {

// Checks only the setting the chosen method uses. A null result is what sends process to the box
// mean or the plain copy.
std::unique_ptr<CepstralEnvelopeEstimator> estimatorFor(const SpectralFormantShift::Parameters& p) {
    if (!p.method.isCepstral()) {
        platform::precondition(p.method.radiusBins() >= 0, "SpectralFormantShift: the smoothing radius must not be negative");
        return nullptr;
    }
    platform::precondition(p.cepstralCutoff > 0, "SpectralFormantShift: the cepstral cutoff must be above 0");
    return std::make_unique<CepstralEnvelopeEstimator>(p.fftSize, p.cepstralCutoff);
}

}  // namespace

SpectralFormantShift::SpectralFormantShift(const Parameters& p)
    : _fftSize(p.fftSize),
      _halfSize(spectral::checkedHalfSize(p.fftSize, "SpectralFormantShift: the FFT size must be a power of two of at least 4")),
      _binCount(_halfSize - 1),
      _estimator(estimatorFor(p)),
      _smoothingRadius(p.method.isCepstral() ? 0 : std::min(p.method.radiusBins(), _halfSize)),
      _magSource(makeSpectralScratch<float>(_halfSize + 1)),
      _envelope(makeSpectralScratch<float>(_halfSize + 1)),
      _residual(makeSpectralScratch<float>(_halfSize + 1)),
      _newEnvelope(makeSpectralScratch<float>(_halfSize + 1)) {
    setShiftRatio(p.shiftRatio);
}

SpectralFormantShift::~SpectralFormantShift() = default;

void SpectralFormantShift::setShiftRatio(double ratio) noexcept {
    // NaN has to be caught first, because it fails both comparisons and would otherwise be stored
    // as it is.
    const double clamped = std::isnan(ratio) ? 1.0 : (ratio <= 0.25 ? 0.25 : (ratio > 4.0 ? 4.0 : ratio));
    _shiftRatio.store(static_cast<float>(clamped), std::memory_order_relaxed);
}

void SpectralFormantShift::process(SpectralBuffer& frame, const SynthGraph&) {
    const float r = _shiftRatio.load(std::memory_order_relaxed);
    // The ratio is loaded once above, so one frame is never stretched by two different values.
    if (frame.fftSize() != _fftSize || !frame.isValid() || r == 1.0f) return;
    const int h = _halfSize;
    float* source = _magSource.data();
    float* envelope = _envelope.data();
    float* residual = _residual.data();
    float* stretched = _newEnvelope.data();
    float* magnitudes = frame.magnitudes();
    source[0] = std::fabs(frame.dcValue());
    source[h] = std::fabs(frame.nyquistValue());
    std::copy_n(magnitudes + 1, h - 1, source + 1);

    const auto bins = static_cast<std::size_t>(h + 1);
    if (_estimator)
        _estimator->estimate(std::span<const float>(source, bins), std::span<float>(envelope, bins));
    else if (_smoothingRadius > 0)
        spectral::boxMeans(source, envelope, h + 1, _smoothingRadius);
    else
        std::copy_n(source, h + 1, envelope);

    // The small term keeps a zero envelope from dividing by zero, so a silent bin gives a residual
    // of 0.
    for (int i = 0; i <= h; ++i) residual[i] = source[i] / (envelope[i] + 1e-9f);
    for (int j = 0; j <= h; ++j) {
        // Output bin j reads the old envelope at j / r: at ratio 2, bin 10 reads bin 5, so a peak
        // at 5 moves up to 10. At 0.5 it reads bin 20, and the peak moves down.
        const float e = static_cast<float>(j) / r;
        if (e <= 0.0f) {
            stretched[j] = envelope[0];
        } else if (e >= static_cast<float>(h + 1)) {
            stretched[j] = 0.0f;
        } else {
            const int i = static_cast<int>(e);
            const float a = i > h ? 0.0f : envelope[i];
            // Past the Nyquist bin the envelope counts as 0, so positions between h and h + 1 fade
            // out instead of reading beyond the array.
            const float b = i + 1 > h ? 0.0f : envelope[i + 1];
            stretched[j] = (b - a) * (e - static_cast<float>(i)) + a;
        }
    }
    const float dc = residual[0] * stretched[0];
    const float nyquist = residual[h] * stretched[h];
    // The product was built from absolute values, so the sign is taken from the old value before
    // it is replaced.
    frame.setDcValue(frame.dcValue() < 0.0f ? -dc : dc);
    frame.setNyquistValue(frame.nyquistValue() < 0.0f ? -nyquist : nyquist);
    for (int k = 1; k < h; ++k) magnitudes[k] = residual[k] * stretched[k];
}

}  // namespace brellin
