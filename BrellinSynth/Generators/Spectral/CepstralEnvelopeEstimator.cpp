/*
 * Smooths a magnitude spectrum by taking its logarithm to the cepstrum and back, inside arrays
 * sized once in the constructor. estimate() refills those arrays on each call, so nothing carries
 * over between frames, but two overlapping calls would corrupt each other. Both transform
 * directions use the packed half-spectrum layout, with the real bin N/2 stored in the imaginary
 * slot of bin 0.
 */
#include "BrellinSynth/Generators/Spectral/CepstralEnvelopeEstimator.h"

#include "BrellinSynth/Generators/Spectral/SpectralProcessor.h"
#include "BrellinSynth/Generators/Spectral/SpectralStageMath.h"
#include "Platform/RealFft.h"
#include "Platform/Vector.h"

#include <algorithm>
#include <string>

namespace brellin {

namespace {

std::unique_ptr<platform::RealFft> plannedFft(int fftSize) {
    std::optional<platform::RealFft> fft = platform::RealFft::plan(fftSize);
    if (!fft)
        throw CepstralEnvelopeEstimator::Error("CepstralEnvelopeEstimator: failed to create FFT setup for fftSize " +
                                               std::to_string(fftSize));
    return std::make_unique<platform::RealFft>(std::move(*fft));
}

}  // namespace

// Members initialise in declaration order, so the size check passes before the clamp uses N/2 and
// before a transform is planned.
CepstralEnvelopeEstimator::CepstralEnvelopeEstimator(int fftSize, int cutoffQuefrency)
    : _fftSize(fftSize),
      _halfSize(spectral::checkedHalfSize(fftSize, "CepstralEnvelopeEstimator: the FFT size must be a power of two of at least 4")),
      _cutoffQuefrency(std::clamp(cutoffQuefrency, 1, _halfSize)),
      _fft(plannedFft(fftSize)),
      _logMag(makeSpectralScratch<float>(_halfSize + 1)),
      _realp(makeSpectralScratch<float>(_halfSize)),
      _imagp(makeSpectralScratch<float>(_halfSize)),
      _cepstrum(makeSpectralScratch<float>(fftSize)) {}

// Defined here because the header only forward-declares RealFft, and unique_ptr needs the complete
// type to delete it.
CepstralEnvelopeEstimator::~CepstralEnvelopeEstimator() = default;

void CepstralEnvelopeEstimator::estimate(std::span<const float> magnitudes, std::span<float> envelope) noexcept {
    const int h = _halfSize;
    const auto bins = static_cast<std::size_t>(h + 1);
    platform::precondition(magnitudes.size() >= bins && envelope.size() >= bins,
                           "CepstralEnvelopeEstimator: both arrays must hold N/2 + 1 values");
    constexpr float floor = 1e-12f;
    float* logMag = _logMag.data();
    // A zero magnitude would give a logarithm of minus infinity, which the transform would spread
    // over the whole cepstrum.
    for (int k = 0; k <= h; ++k) logMag[k] = magnitudes[std::size_t(k)] < floor ? floor : magnitudes[std::size_t(k)];
    platform::vec::naturalLogarithm(logMag, logMag, h + 1);

    float* re = _realp.data();
    float* im = _imagp.data();
    std::copy_n(logMag, h, re);
    im[0] = logMag[h];
    std::fill_n(im + 1, h - 1, 0.0f);
    float* cepstrum = _cepstrum.data();
    _fft->inverse(re, im, cepstrum);
    const int u = _cutoffQuefrency;
    // With N = 2048 and a cutoff of 40, indices 40...2008 are cleared, leaving 0...39 and their
    // mirror 2009...2047. Clearing both sides alike keeps the spectrum real; a cutoff of N/2
    // clears nothing.
    if (u < _fftSize - u) std::fill(cepstrum + u, cepstrum + (_fftSize - u) + 1, 0.0f);
    _fft->forward(cepstrum, re, im);

    // The transforms' round trip multiplies by 2N.
    const auto scale = static_cast<float>(1.0 / (2.0 * _fftSize));
    float* out = envelope.data();
    for (int k = 0; k < h; ++k) out[k] = re[k] * scale;
    out[h] = im[0] * scale;
    platform::vec::exponential(out, out, h + 1);
}

}  // namespace brellin
