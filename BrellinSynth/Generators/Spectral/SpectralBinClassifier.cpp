#include "BrellinSynth/Generators/Spectral/SpectralBinClassifier.h"

#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralStageMath.h"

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
      _warmupRemaining(_numFrames) {}

void SpectralBinClassifier::process(SpectralBuffer& frame, const SynthGraph&) {
    if (frame.fftSize() != 2 * _halfSize || !frame.isValid() || _binCount < 1) return;
    const int n = _numFrames;
    const float* phase = frame.phases();
    float* previous = _prevPhase.data();
    float* history = _history.data();
    for (int k = 1; k <= _binCount; ++k) {
        const float d = spectral::wrappedOnce(phase[k] - previous[k]);
        previous[k] = phase[k];
        float v = d;
        if (_mode == ClassifierMode::frequency) {
            const float e = static_cast<float>(k) * _expectedDeltaPerBin;
            v = (spectral::ieeeRemainder(d - e, spectralTwoPi) + e) * _hzPerRadianDelta;
        }
        history[std::int64_t(n) * k + _curFrame] = v;
    }
    if (_warmupRemaining < 1) {
        const float threshold = _threshold.load(std::memory_order_relaxed);
        const bool silenceSteady = _silences == Silences::steady;
        float* magnitudes = frame.magnitudes();
        for (int k = 1; k <= _binCount; ++k) {
            const float* values = history + std::int64_t(n) * k;
            float sum = 0.0f;
            for (int s = 0; s < n; ++s) sum += values[s];
            const float deviation = std::fabs(values[_curFrame] - sum / static_cast<float>(n));
            if (silenceSteady ? threshold > deviation : threshold < deviation) magnitudes[k] = 0.0f;
        }
    }
    _curFrame = (_curFrame + 1) % n;
    if (_warmupRemaining >= 1) --_warmupRemaining;
}

}  // namespace brellin
