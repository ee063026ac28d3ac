/*
 * Applies a hard threshold to each bin of a frame, scaling what falls below it. The setters
 * sanitise their values and publish them through relaxed atomics; process loads each once, so the
 * whole frame is gated with the same pair.
 */
#include "BrellinSynth/Generators/Spectral/SpectralGate.h"

#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralStageMath.h"

#include <cmath>

namespace brellin {

SpectralGate::SpectralGate(int fftSize, double threshold, double floor)
    : _fftSize(fftSize),
      _halfSize(spectral::checkedHalfSize(fftSize, "SpectralGate: the FFT size must be a power of two of at least 4")),
      _binCount(_halfSize - 1) {
    setThreshold(threshold);
    setFloor(floor);
}

std::shared_ptr<SpectralGate> SpectralGate::fromDecibels(int fftSize, double thresholdDb, double floor) {
    // Amplitude decibels: -20 dB gives 0.1 and -40 dB gives 0.01.
    return std::make_shared<SpectralGate>(fftSize, std::pow(10.0, thresholdDb / 20.0), floor);
}

void SpectralGate::setThreshold(double threshold) noexcept {
    // NaN fails the comparison and so lands on 0, like negative values.
    _threshold.store(threshold > 0.0 ? static_cast<float>(threshold) : 0.0f, std::memory_order_relaxed);
}

void SpectralGate::setFloor(double floor) noexcept {
    const double clamped = std::isnan(floor) ? 1.0 : (floor < 0.0 ? 0.0 : (floor > 1.0 ? 1.0 : floor));
    _floor.store(static_cast<float>(clamped), std::memory_order_relaxed);
}

void SpectralGate::process(SpectralBuffer& frame, const SynthGraph&) {
    if (frame.fftSize() != _fftSize || !frame.isValid()) return;
    const float t = _threshold.load(std::memory_order_relaxed);
    const float g = _floor.load(std::memory_order_relaxed);
    float* m = frame.magnitudes();
    // The comparison is strict: with threshold 0.1 and floor 0.25, a magnitude of 0.08 becomes
    // 0.02, while one of exactly 0.1 stays.
    for (int k = 1; k <= _binCount; ++k) m[k] = t > m[k] ? m[k] * g : m[k];
    if (t > std::fabs(frame.dcValue())) frame.setDcValue(frame.dcValue() * g);
    if (t > std::fabs(frame.nyquistValue())) frame.setNyquistValue(frame.nyquistValue() * g);
}

}  // namespace brellin
