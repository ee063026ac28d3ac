#pragma once
// A chain stage that multiplies every bin by one gain: interior magnitudes,
// DC and Nyquist. It holds no FFT size and takes frames of any size;
// invalidated frames pass untouched.
#include "BrellinSynth/Generators/Spectral/SpectralProcessor.h"

#include <atomic>

namespace brellin {

class SpectralMagnitudeScale final : public SpectralProcessor {
public:
    explicit SpectralMagnitudeScale(float scale) : _scale(scale) {}

    /// Any thread; read once per frame.
    void setScale(float scale) noexcept { _scale.store(scale, std::memory_order_relaxed); }
    float scale() const noexcept { return _scale.load(std::memory_order_relaxed); }

    void process(SpectralBuffer& frame, const SynthGraph& graph) override;

private:
    std::atomic<float> _scale;
};

}  // namespace brellin
