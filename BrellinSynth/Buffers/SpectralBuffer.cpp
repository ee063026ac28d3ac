/*
 * Converts between packed complex bins and polar form, and guards access to single bins. Loading
 * and storing treat DC and Nyquist as plain copies and run vector passes over the interior from
 * element 1. The validity flag is not consulted here, so callers must check it themselves.
 */
#include "BrellinSynth/Buffers/SpectralBuffer.h"

#include "Platform/Precondition.h"
#include "Platform/Vector.h"

#include <cmath>

namespace brellin {

namespace {

// A power of two has one set bit, which n & (n - 1) clears: 8 & 7 is 0, but 12 & 11 is 8.
bool isSpectralSize(int fftSize) { return fftSize >= 4 && fftSize <= (1 << 24) && (fftSize & (fftSize - 1)) == 0; }

// Comparisons with NaN are false, so this rejects NaN as well as negatives.
bool isMagnitude(float value) { return value >= 0.0f; }

// Runs in the initialiser list, so a bad size is caught before the arrays are allocated from its
// half.
int checkedHalfSize(int fftSize) {
    platform::precondition(isSpectralSize(fftSize), "SpectralBuffer: the FFT size must be a power of two of at least 4");
    return fftSize / 2;
}

}  // namespace

void wrapPhasesOnce(float* phases, int count) noexcept {
    platform::vec::wrapOnce(phases, spectralPi, spectralTwoPi, phases, count);
}

SpectralBuffer::SpectralBuffer(int fftSize)
    : _fftSize(fftSize), _halfSize(checkedHalfSize(fftSize)), _magnitudes(_halfSize), _phases(_halfSize) {}

float SpectralBuffer::magnitude(int bin) const {
    if (bin == 0) return std::fabs(_dcValue);
    if (bin == _halfSize) return std::fabs(_nyquistValue);
    return interiorMagnitude(bin);
}

float SpectralBuffer::phase(int bin) const { return interiorPhase(bin); }

// With DC at -0.5, a magnitude of 2 stores -2. Setting 0 loses the sign, since -0.0 is not below
// zero, so the next magnitude is stored positive.
void SpectralBuffer::setMagnitude(float magnitude, int bin) {
    if (!isMagnitude(magnitude)) return;
    if (bin == 0)
        _dcValue = _dcValue < 0.0f ? -magnitude : magnitude;
    else if (bin == _halfSize)
        _nyquistValue = _nyquistValue < 0.0f ? -magnitude : magnitude;
    else
        setInteriorMagnitude(bin, magnitude);
}

float SpectralBuffer::interiorMagnitude(int bin) const { return isInterior(bin) ? _magnitudes[bin] : 0.0f; }

void SpectralBuffer::setInteriorMagnitude(int bin, float magnitude) {
    if (isInterior(bin) && isMagnitude(magnitude)) _magnitudes[bin] = magnitude;
}

float SpectralBuffer::interiorPhase(int bin) const { return isInterior(bin) ? _phases[bin] : 0.0f; }

void SpectralBuffer::setInteriorPhase(int bin, float phase) {
    if (isInterior(bin)) _phases[bin] = phase;
}

void SpectralBuffer::loadPacked(std::span<const float> real, std::span<const float> imag) {
    const auto h = static_cast<std::size_t>(_halfSize);
    if (real.size() < h || imag.size() < h) return;
    _dcValue = real[0];
    _nyquistValue = imag[0];
    const int n = interiorBinCount();
    float* mag = _magnitudes.data() + 1;
    // Squares go into the magnitude array and are rooted in place, needing no scratch: 3 and 4
    // give 25, then 5.
    platform::vec::squaredMagnitude(real.data() + 1, imag.data() + 1, mag, n);
    platform::vec::squareRoot(mag, mag, n);
    platform::vec::arcTangent2(imag.data() + 1, real.data() + 1, _phases.data() + 1, n);
}

void SpectralBuffer::storePacked(std::span<float> real, std::span<float> imag) const {
    const auto h = static_cast<std::size_t>(_halfSize);
    if (real.size() < h || imag.size() < h) return;
    real[0] = _dcValue;
    imag[0] = _nyquistValue;
    const int n = interiorBinCount();
    const float* mag = _magnitudes.data() + 1;
    // Sine goes to imag and cosine to real, both still of unit length until the multiplications
    // below scale them.
    platform::vec::sineCosine(_phases.data() + 1, imag.data() + 1, real.data() + 1, n);
    platform::vec::multiply(real.data() + 1, mag, real.data() + 1, n);
    platform::vec::multiply(imag.data() + 1, mag, imag.data() + 1, n);
}

}  // namespace brellin
