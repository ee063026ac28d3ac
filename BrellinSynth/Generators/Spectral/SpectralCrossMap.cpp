/*
 * Shapes a frame with gains taken from a normalised copy of its side chain's spectrum. process()
 * refreshes that template unless it is held, then turns each template value into a gain through
 * the floor and the mode. The controls are separate relaxed atomics read once per frame, so a
 * floor and a mode set together may take effect on different frames.
 */
#include "BrellinSynth/Generators/Spectral/SpectralCrossMap.h"

#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "Platform/Precondition.h"

#include <cmath>

namespace brellin {

namespace {

int checkedHalfSize(int fftSize) {
    // A power of two has a single set bit, so the AND clears it to 0: 4096 & 4095 is 0, while 6 &
    // 5 is 4.
    platform::precondition(fftSize >= 4 && fftSize <= (1 << 24) && (fftSize & (fftSize - 1)) == 0,
                           "SpectralCrossMap: the FFT size must be a power of two of at least 4");
    return fftSize / 2;
}

// For hann at N = 4096 this gives 4096 x 0.6369426751592 x 0.5, about 1304.5. With maxMagnitude it
// returns before the window is looked at, so an unsupported window stops the program only for
// windowScale.
float scalerOf(const SpectralCrossMap::Parameters& p) {
    if (p.normalization == CrossMapNormalization::maxMagnitude) return 1.0f;
    const double n = p.fftSize;
    switch (p.window.kind()) {
        case WindowKind::Case::rectangular: return static_cast<float>(n);
        case WindowKind::Case::hann: return static_cast<float>(n * 0.6369426751592 * 0.5);
        case WindowKind::Case::hamming: return static_cast<float>(n * 0.54 * 0.5);
        default: break;
    }
    platform::precondition(false, "SpectralCrossMap: windowScale takes a rectangular, hann or hamming window only");
    return 1.0f;
}

}  // namespace

SpectralCrossMap::SpectralCrossMap(const Parameters& parameters)
    : _halfSize(checkedHalfSize(parameters.fftSize)),
      _normalization(parameters.normalization),
      _windowScaler(scalerOf(parameters)),
      _floor(static_cast<float>(parameters.floor)),
      _mode(static_cast<float>(parameters.mode)),
      _template(makeSpectralScratch<float>(_halfSize + 1)) {}

float SpectralCrossMap::templateMagnitude(int bin) const {
    return bin >= 0 && bin <= _halfSize ? _template[bin] : 0.0f;
}

void SpectralCrossMap::refreshTemplate(const SpectralBuffer& side) {
    const int h = _halfSize;
    float* t = _template.data();
    // DC and Nyquist are signed, and the template holds magnitudes, hence the absolute values.
    t[0] = std::fabs(side.dcValue());
    t[h] = std::fabs(side.nyquistValue());
    const float* magnitudes = side.magnitudes();
    for (int k = 1; k < h; ++k) t[k] = magnitudes[k];
    float scale = 1.0f / _windowScaler;
    if (_normalization == CrossMapNormalization::maxMagnitude) {
        float strongest = 0.0f;
        // A NaN bin fails the comparison and so never becomes the strongest. With a strongest bin
        // of 0.5 the scale is 2, and a bin of 0.1 ends up at 0.2.
        for (int k = 0; k <= h; ++k) strongest = t[k] > strongest ? t[k] : strongest;
        // A silent side chain leaves a template of zeros.
        scale = strongest > 1e-8f ? 1.0f / strongest : 0.0f;
    }
    for (int k = 0; k <= h; ++k) t[k] *= scale;
}

void SpectralCrossMap::process(SpectralBuffer& frame, const SpectralBuffer& sideChain, const SynthGraph&) {
    const int n = 2 * _halfSize;
    // The side chain is tested even while the template is held, so an invalidated one suspends the
    // filtering too.
    if (frame.fftSize() != n || sideChain.fftSize() != n || !frame.isValid() || !sideChain.isValid()) return;
    const bool held = _freeze.load(std::memory_order_relaxed);
    const float floor = _floor.load(std::memory_order_relaxed);
    const float mode = _mode.load(std::memory_order_relaxed);
    const bool inverted = mode < 0.0f;
    // NaN fails both range comparisons and is caught by the isnan test; a mode of -0.25 gives
    // depth 0.25, inverted.
    const float depth = mode <= -1.0f || mode > 1.0f ? 1.0f : (std::isnan(mode) ? 0.0f : std::fabs(mode));
    if (!held) refreshTemplate(sideChain);

    const int h = _halfSize;
    const float* t = _template.data();
    const float below = 1.0f - depth;
    // The gain of a template value, chosen between values computed for every bin.
    const auto gainOf = [&](float value) {
        const float u = inverted ? 1.0f - value : value;
        const float above = 1.0f + depth * (u - 1.0f);
        // The floor is compared with the template value itself, not with the inverted u. At mode
        // 0.5 and floor 0.1, a value of 0.8 gives 0.9 and a value of 0.05 gives 0.5; at mode -0.5
        // the 0.8 gives 0.6.
        return value > floor ? above : below;
    };
    float* magnitudes = frame.magnitudes();
    for (int k = 1; k < h; ++k) magnitudes[k] *= gainOf(t[k]);
    frame.setDcValue(frame.dcValue() * gainOf(t[0]));
    frame.setNyquistValue(frame.nyquistValue() * gainOf(t[h]));
}

}  // namespace brellin
