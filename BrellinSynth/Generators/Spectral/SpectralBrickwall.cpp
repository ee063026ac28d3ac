/*
 * Silences whole bins on one or both sides of corner frequencies, or between them. Each frame
 * reads the two atomic corners afresh and turns them into bin numbers, so a change takes effect at
 * the next frame, and the mode then picks which ranges to zero. DC and Nyquist are set through
 * their own calls, apart from the interior bins.
 */
#include "BrellinSynth/Generators/Spectral/SpectralBrickwall.h"

#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralStageMath.h"

#include <algorithm>
#include <cmath>

namespace brellin {

namespace {

double checkedRate(double sampleRate) {
    platform::precondition(sampleRate > 0.0, "SpectralBrickwall: the sample rate must be above 0");
    return sampleRate;
}

// Both ends are included, and an empty range, such as the one below corner 1, does nothing.
void zeroBins(SpectralBuffer& frame, int from, int to) {
    if (from > to) return;
    std::fill(frame.magnitudes() + from, frame.magnitudes() + to + 1, 0.0f);
}

}  // namespace

SpectralBrickwall::SpectralBrickwall(const Parameters& p)
    : _fftSize(p.fftSize),
      _halfSize(spectral::checkedHalfSize(p.fftSize, "SpectralBrickwall: the FFT size must be a power of two of at least 4")),
      _binCount(_halfSize - 1),
      _sampleRate(checkedRate(p.sampleRate)),
      _mode(p.mode),
      _lowHz(static_cast<float>(p.lowHz)),
      _highHz(static_cast<float>(p.highHz.value_or(p.sampleRate / 2.0))) {}

int SpectralBrickwall::binOf(float hz) const noexcept {
    if (!std::isfinite(hz) || hz <= 0.0f) return 0;
    // At N = 1024 and 48000 Hz, 1000 Hz lies at 21.33 and becomes bin 21. The limits below are
    // applied before the conversion to int.
    const double x = double(_fftSize) * double(hz) / _sampleRate;
    if (x <= 0.0) return 0;
    if (x >= _halfSize) return _halfSize;
    return static_cast<int>(spectral::nearestInteger(x));
}

void SpectralBrickwall::process(SpectralBuffer& frame, const SynthGraph&) {
    if (frame.fftSize() != _fftSize || !frame.isValid()) return;
    const int h = _halfSize;
    const int lo = binOf(_lowHz.load(std::memory_order_relaxed));
    const int hi = binOf(_highHz.load(std::memory_order_relaxed));
    // The corner bin itself is kept, and so is DC, even with the corner at 0.
    const auto lowPass = [&](int corner) {
        zeroBins(frame, std::max(corner + 1, 1), h - 1);
        if (corner < h) frame.setNyquistValue(0.0f);
    };
    // The corner bin is kept here too; a corner at N/2 leaves Nyquist alone.
    const auto highPass = [&](int corner) {
        if (corner > 0) frame.setDcValue(0.0f);
        zeroBins(frame, 1, std::min(h - 1, corner - 1));
    };
    switch (_mode) {
        case BrickwallMode::lp: lowPass(hi); break;
        case BrickwallMode::hp: highPass(lo); break;
        case BrickwallMode::bp:
            // Crossed corners enclose nothing, so bp silences the whole frame and br, below,
            // leaves it whole. Equal corners still enclose one bin.
            if (hi < lo) {
                frame.setDcValue(0.0f);
                frame.setNyquistValue(0.0f);
                zeroBins(frame, 1, h - 1);
            } else {
                highPass(lo);
                lowPass(hi);
            }
            break;
        case BrickwallMode::br:
            if (hi < lo) break;
            if (lo == 0) frame.setDcValue(0.0f);
            if (lo <= h && h <= hi) frame.setNyquistValue(0.0f);
            zeroBins(frame, std::max(lo, 1), std::min(hi, h - 1));
            break;
    }
}

}  // namespace brellin
