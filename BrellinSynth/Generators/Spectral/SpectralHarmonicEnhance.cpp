/*
 * Adds scaled copies of each interior bin's magnitude at multiples of its index times the ratio,
 * weaker as the multiple grows. Phases, DC and Nyquist are left alone.
 */
#include "BrellinSynth/Generators/Spectral/SpectralHarmonicEnhance.h"

#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralStageMath.h"

#include <algorithm>
#include <cmath>

namespace brellin {

SpectralHarmonicEnhance::SpectralHarmonicEnhance(const Parameters& p)
    : _halfSize(spectral::checkedHalfSize(p.fftSize, "SpectralHarmonicEnhance: the FFT size must be a power of two of at least 4")),
      _binCount(_halfSize - 1),
      _numPartials(static_cast<float>(p.numPartials)),
      _ratio(static_cast<float>(p.ratio)),
      _strength(static_cast<float>(p.strength)) {}

void SpectralHarmonicEnhance::process(SpectralBuffer& frame, const SynthGraph&) {
    if (frame.fftSize() != 2 * _halfSize || !frame.isValid()) return;
    const int h = _halfSize;
    const float stored = _numPartials.load(std::memory_order_relaxed);
    // More partials than bins can never land; NaN fails the comparison and counts as none.
    const int partials = stored > 0.0f ? static_cast<int>(std::min(stored, static_cast<float>(h))) : 0;
    const float q = _ratio.load(std::memory_order_relaxed);
    const float s = _strength.load(std::memory_order_relaxed);
    if (!(q > 1.0f) || partials <= 0) return;
    // Above h / q even the first partial would land at or past Nyquist, so those bins are not
    // visited.
    const int highest = std::min(h - 1, static_cast<int>(double(h) / double(q)));
    float* m = frame.magnitudes();
    // Targets never lie below f, so walking downwards keeps a boosted bin from serving later as a
    // source.
    for (int f = highest; f >= 1; --f) {
        const float t = m[f];
        if (t == 0.0f) continue;
        for (int i = 1; i <= partials; ++i) {
            // With f = 4 and q = 1.5 the targets are 6, 12 and 18, gaining t * s, half and a third
            // of it. They rise with i, so the first one out of range ends the loop.
            const long target = spectral::nearestInteger(double(f) * double(i) * double(q));
            if (target >= h) break;
            if (target > 0) m[target] += t * s / static_cast<float>(i);
        }
    }
}

}  // namespace brellin
