#pragma once
// A chain stage that lowers weak bins: every interior magnitude below the
// threshold, and DC and Nyquist whose absolute values lie below it, are
// multiplied by the floor gain. Phases stay. Frames of another FFT size, and
// invalidated frames, pass untouched.
#include "BrellinSynth/Generators/Spectral/SpectralProcessor.h"

#include <atomic>
#include <memory>

namespace brellin {

class SpectralGate final : public SpectralProcessor {
public:
    /// `fftSize` a power of two of at least 4 (else the program stops);
    /// `threshold` a linear magnitude, `floor` a gain, both as their setters take them.
    SpectralGate(int fftSize, double threshold, double floor);
    /// The same with the threshold in decibels: 10^(dB / 20).
    static std::shared_ptr<SpectralGate> fromDecibels(int fftSize, double thresholdDb, double floor);

    /// Any thread. Below 0 (or NaN) becomes 0.
    void setThreshold(double threshold) noexcept;
    double threshold() const noexcept { return _threshold.load(std::memory_order_relaxed); }
    /// Any thread. Clamped to 0...1; NaN becomes 1 (nothing lowered).
    void setFloor(double floor) noexcept;
    double floor() const noexcept { return _floor.load(std::memory_order_relaxed); }

    void process(SpectralBuffer& frame, const SynthGraph& graph) override;

private:
    int _fftSize;
    int _halfSize;
    int _binCount;
    std::atomic<float> _threshold{0.0f};
    std::atomic<float> _floor{1.0f};
};

}  // namespace brellin
