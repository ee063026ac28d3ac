#pragma once
// A chain stage that adds harmonics to every bin: a bin f of magnitude t
// adds t s / i at the bin nearest f i q, for partials i = 1...P, where q is
// the ratio and s the strength; nothing unless q > 1 and P >= 1. Bins are
// visited from the highest fundamental down, so each one's own magnitude is
// read before a lower bin adds to it. Phases, DC and Nyquist stay. Frames of
// another FFT size, and invalidated frames, pass untouched.
//
// The three values are stored as written (as float). The partial count in
// use is the stored one clamped to 0...N/2 and truncated, NaN as 0, when the
// frame reads it, so no write can reach an integer conversion out of range.
#include "BrellinSynth/Generators/Spectral/SpectralProcessor.h"

#include <atomic>

namespace brellin {

class SpectralHarmonicEnhance final : public SpectralProcessor {
public:
    struct Parameters {
        /// A power of two of at least 4.
        int fftSize = 0;
        double numPartials = 0.0;
        double ratio = 2.0;
        double strength = 0.0;
    };

    /// An FFT size outside its limits stops the program.
    explicit SpectralHarmonicEnhance(const Parameters& parameters);

    /// Any thread; stored as float, unclamped.
    void setNumPartials(double count) noexcept { _numPartials.store(static_cast<float>(count), std::memory_order_relaxed); }
    double numPartials() const noexcept { return _numPartials.load(std::memory_order_relaxed); }
    void setRatio(double ratio) noexcept { _ratio.store(static_cast<float>(ratio), std::memory_order_relaxed); }
    double ratio() const noexcept { return _ratio.load(std::memory_order_relaxed); }
    void setStrength(double strength) noexcept { _strength.store(static_cast<float>(strength), std::memory_order_relaxed); }
    double strength() const noexcept { return _strength.load(std::memory_order_relaxed); }

    void process(SpectralBuffer& frame, const SynthGraph& graph) override;

private:
    int _halfSize;
    int _binCount;
    std::atomic<float> _numPartials;
    std::atomic<float> _ratio;
    std::atomic<float> _strength;
};

}  // namespace brellin
