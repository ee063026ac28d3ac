#pragma once
// A chain stage that cuts bins outright: everything above a corner (lp),
// below one (hp), outside a band (bp) or inside it (br), DC and Nyquist
// included as their bins. Corners are frequencies rounded to the nearest bin
// (halves away from zero); a corner that is not finite or not above 0 is bin
// 0, one at or past Nyquist is bin N/2. The corners are stored as written.
// Phases stay. Frames of another FFT size, and invalidated frames, pass
// untouched.
#include "BrellinSynth/Generators/Spectral/SpectralProcessor.h"

#include <atomic>
#include <cstdint>
#include <optional>

namespace brellin {

enum class BrickwallMode : std::uint8_t { lp, hp, bp, br };

class SpectralBrickwall final : public SpectralProcessor {
public:
    struct Parameters {
        /// A power of two of at least 4.
        int fftSize = 0;
        /// Above 0.
        double sampleRate = 0.0;
        BrickwallMode mode = BrickwallMode::lp;
        double lowHz = 0.0;
        /// None: sampleRate / 2.
        std::optional<double> highHz = std::nullopt;
    };

    /// Sizes and rates outside their limits stop the program.
    explicit SpectralBrickwall(const Parameters& parameters);

    /// Any thread; stored as float, unclamped.
    void setLowHz(double hz) noexcept { _lowHz.store(static_cast<float>(hz), std::memory_order_relaxed); }
    double lowHz() const noexcept { return _lowHz.load(std::memory_order_relaxed); }
    void setHighHz(double hz) noexcept { _highHz.store(static_cast<float>(hz), std::memory_order_relaxed); }
    double highHz() const noexcept { return _highHz.load(std::memory_order_relaxed); }

    /// The bin a corner frequency falls on: 0...N/2.
    int binOf(float hz) const noexcept;

    void process(SpectralBuffer& frame, const SynthGraph& graph) override;

private:
    int _fftSize;
    int _halfSize;
    int _binCount;
    double _sampleRate;
    BrickwallMode _mode;
    std::atomic<float> _lowHz;
    std::atomic<float> _highHz;
};

}  // namespace brellin
