/*
 * Measures each bin's true frequency from its phase advance, moves the magnitudes, then advances a
 * separate set of output phases. _prevPhase and _synthPhase carry over from frame to frame, so
 * frames must arrive in order and one hop apart; the other two scratch buffers are refilled each
 * time. The frame is overwritten only at the end, once all its input has been read.
 */
#include "BrellinSynth/Generators/Spectral/SpectralPitchShift.h"

#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralStageMath.h"

#include <algorithm>
#include <cmath>

namespace brellin {

namespace {

constexpr double twoPi = 6.283185307179586;

// Called while _twoPiHopOverFFT is initialised, before _fftOverTwoPiHop divides by the hop, so a
// hop of 0 stops the program first.
int checkedHop(int hopSize, int fftSize) {
    platform::precondition(hopSize > 0 && hopSize < fftSize, "SpectralPitchShift: the hop must lie inside the frame");
    return hopSize;
}

}  // namespace

SpectralPitchShift::SpectralPitchShift(int fftSize, int hopSize, double pitchRatio)
    : _halfSize(spectral::checkedHalfSize(fftSize, "SpectralPitchShift: the FFT size must be a power of two of at least 4")),
      _binCount(_halfSize - 1),
      _twoPiHopOverFFT(static_cast<float>(twoPi * checkedHop(hopSize, fftSize) / fftSize)),
      _fftOverTwoPiHop(static_cast<float>(fftSize / (twoPi * hopSize))),
      _pitchRatio(static_cast<float>(pitchRatio)),
      _prevPhase(makeSpectralScratch<float>(_halfSize)),
      _synthPhase(makeSpectralScratch<float>(_halfSize)),
      _shiftedMag(makeSpectralScratch<float>(_halfSize)),
      _trueFreqBin(makeSpectralScratch<float>(_halfSize)) {}

void SpectralPitchShift::process(SpectralBuffer& frame, const SynthGraph&) {
    const int h = _halfSize;
    if (frame.fftSize() != 2 * h || !frame.isValid() || _binCount < 1) return;
    const float stored = _pitchRatio.load(std::memory_order_relaxed);
    const float lowest = 1.0f / static_cast<float>(2 * h), highest = static_cast<float>(2 * h);
    // NaN is tested first because std::clamp would let it through. The lower bound stays above 0,
    // which keeps i / a below finite.
    const float a = std::isnan(stored) ? 1.0f : std::clamp(stored, lowest, highest);

    float* shifted = _shiftedMag.data();
    float* trueFreq = _trueFreqBin.data();
    float* previous = _prevPhase.data();
    float* synth = _synthPhase.data();
    const float* magnitude = frame.magnitudes();
    const float* phase = frame.phases();
    std::fill_n(shifted, h, 0.0f);
    // The true frequency of each bin, in bins: its advance beyond the bin's
    // own, brought into -π...π, added back.
    for (int i = 1; i < h; ++i) {
        trueFreq[i] = spectral::wrappedOnce(phase[i] - previous[i]) - _twoPiHopOverFFT * static_cast<float>(i);
        // Keeps the input phase; by the next frame this one holds shifted phases instead.
        previous[i] = phase[i];
    }
    spectral::ieeeRemainders(trueFreq + 1, spectralTwoPi, trueFreq + 1, h - 1);
    // For FFT size 2048 and hop 512 the factor is about 0.637, so bin 10 with a leftover advance
    // of 0.785 has a true frequency of 10.5 bins.
    for (int i = 1; i < h; ++i) trueFreq[i] = trueFreq[i] * _fftOverTwoPiHop + static_cast<float>(i);
    for (int i = 1; i < h; ++i) {
        const long t = spectral::nearestInteger(static_cast<float>(i) * a);
        if (t > 0 && t < h) shifted[t] += magnitude[i];
    }
    // Works backwards from the output bin: at ratio 2, bin 20 reads source 10, and a true
    // frequency of 10.5 advances it as 21 bins. A source outside the interior stands in for its
    // own frequency, so f * a is i again and the bin advances at its centre frequency.
    for (int i = 1; i < h; ++i) {
        const float source = static_cast<float>(i) / a;
        const long s = spectral::nearestInteger(source);
        const float f = s > 0 && s < h ? trueFreq[s] : source;
        synth[i] = f * a * _twoPiHopOverFFT + synth[i];
    }
    // Folding the running phases every frame keeps them small, so float precision does not fade as
    // they accumulate.
    spectral::ieeeRemainders(synth + 1, spectralTwoPi, synth + 1, h - 1);
    std::copy_n(shifted + 1, h - 1, frame.magnitudes() + 1);
    std::copy_n(synth + 1, h - 1, frame.phases() + 1);
    frame.setDcValue(0.0f);
    frame.setNyquistValue(0.0f);
}

}  // namespace brellin
