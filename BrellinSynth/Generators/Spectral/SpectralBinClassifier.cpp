/*
 * Zeroes the magnitudes of bins whose phase movement is steady, or of those where it is not,
 * depending on the setting. process() turns each bin's phase change since the last frame into a
 * value, in radians or, in frequency mode, in Hz, and files it in a ring of numFrames rows. Once
 * the ring has filled, a bin's distance from its own mean over the ring is compared with the
 * threshold, which is therefore in the same unit. Phases are read but not changed.
 */
#include "BrellinSynth/Generators/Spectral/SpectralBinClassifier.h"

#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralStageMath.h"

#include <algorithm>
#include <cmath>

namespace brellin {

namespace {

constexpr double twoPi = 6.283185307179586;

const SpectralBinClassifier::Parameters& checked(const SpectralBinClassifier::Parameters& p, const char* limitsMessage) {
    platform::precondition(p.numFrames >= 2 && p.hopSize > 0 && p.hopSize < p.fftSize &&
                               p.sampleRate > 0.0,
                           limitsMessage);
    return p;
}

}  // namespace

// With N = 1024, a hop of 256 and 48000 Hz, the expected advance is 1.5708 radians per bin number
// and one radian is worth about 29.84 Hz, so bin 1 comes to 46.875 Hz. The limits are checked in
// an initialiser ahead of these divisions.
SpectralBinClassifier::SpectralBinClassifier(const Parameters& p, Silences silences, const char* sizeMessage,
                                             const char* limitsMessage)
    : _halfSize(spectral::checkedHalfSize(p.fftSize, sizeMessage)),
      _binCount(_halfSize - 1),
      _numFrames(checked(p, limitsMessage).numFrames),
      _mode(p.mode),
      _silences(silences),
      _expectedDeltaPerBin(static_cast<float>(twoPi * p.hopSize / p.fftSize)),
      _hzPerRadianDelta(static_cast<float>(p.sampleRate / (twoPi * p.hopSize))),
      _threshold(static_cast<float>(p.threshold)),
      _prevPhase(makeSpectralScratch<float>(_halfSize)),
      _history(makeSpectralScratch<float>(std::int64_t(_numFrames) * _halfSize)),
      _values(makeSpectralScratch<float>(_halfSize)),
      _sums(makeSpectralScratch<float>(_halfSize)),
      _warmupRemaining(_numFrames) {}

void SpectralBinClassifier::process(SpectralBuffer& frame, const SynthGraph&) {
    if (frame.fftSize() != 2 * _halfSize || !frame.isValid() || _binCount < 1) return;
    const int n = _numFrames;
    const float* phase = frame.phases();
    float* previous = _prevPhase.data();
    float* history = _history.data();
    float* values = _values.data();
    const bool byFrequency = _mode == ClassifierMode::frequency;
    for (int k = 1; k <= _binCount; ++k) {
        const float d = spectral::wrappedOnce(phase[k] - previous[k]);
        previous[k] = phase[k];
        values[k] = byFrequency ? d - static_cast<float>(k) * _expectedDeltaPerBin : d;
    }
    if (byFrequency) {
        // The bin's instantaneous frequency in Hz: its advance beyond the bin's own, in -π...π, added back.
        spectral::ieeeRemainders(values + 1, spectralTwoPi, values + 1, _binCount);
        for (int k = 1; k <= _binCount; ++k)
            values[k] = (values[k] + static_cast<float>(k) * _expectedDeltaPerBin) * _hzPerRadianDelta;
    }
    std::copy_n(values + 1, _binCount, history + std::int64_t(_halfSize) * _curFrame + 1);
    // The first frame's change has no real predecessor. Its slot is overwritten by frame numFrames
    // + 1, the first one classified, so it never enters a mean.
    if (_warmupRemaining < 1) {
        const float threshold = _threshold.load(std::memory_order_relaxed);
        const bool silenceSteady = _silences == Silences::steady;
        float* magnitudes = frame.magnitudes();
        // Each bin's mean over the history, summed in slot order, all bins at once.
        float* sums = _sums.data();
        std::fill_n(sums, _halfSize, 0.0f);
        for (int s = 0; s < n; ++s) {
            const float* slot = history + std::int64_t(_halfSize) * s;
            for (int k = 1; k <= _binCount; ++k) sums[k] += slot[k];
        }
        const auto count = static_cast<float>(n);
        for (int k = 1; k <= _binCount; ++k) {
            const float deviation = std::fabs(values[k] - sums[k] / count);
            // Both comparisons are strict, so a deviation equal to the threshold, or a NaN, keeps
            // its magnitude. At a threshold of 5, a deviation of 2 is zeroed when steady bins are
            // silenced, and one of 8 is zeroed otherwise.
            const bool silenced = silenceSteady ? threshold > deviation : threshold < deviation;
            magnitudes[k] = silenced ? 0.0f : magnitudes[k];
        }
    }
    _curFrame = (_curFrame + 1) % n;
    if (_warmupRemaining >= 1) --_warmupRemaining;
}

}  // namespace brellin
