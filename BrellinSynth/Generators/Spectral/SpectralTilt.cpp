/*
 * Computes a table of N/2 + 1 gains in the constructor, so the render thread only multiplies and
 * never calls pow.
 */
#include "BrellinSynth/Generators/Spectral/SpectralTilt.h"

#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralStageMath.h"
#include "Platform/Vector.h"

#include <cmath>

namespace brellin {

// Members initialise in declaration order: _binCount and the table's length read _halfSize, which
// must stay declared before them.
SpectralTilt::SpectralTilt(const Parameters& p)
    : _fftSize(p.fftSize),
      _halfSize(spectral::checkedHalfSize(p.fftSize, "SpectralTilt: the FFT size must be a power of two of at least 4")),
      _binCount(_halfSize - 1),
      _gainTable(makeSpectralScratch<float>(_halfSize + 1)) {
    platform::precondition(p.sampleRate > 0.0, "SpectralTilt: the sample rate must be above 0");
    platform::precondition(p.pivotHz > 0.0 && p.pivotHz < p.sampleRate / 2.0,
                           "SpectralTilt: the pivot must lie above 0 and below half the sample rate");
    // A slope of -6 gives exponent -1: with the pivot at 1000 Hz, a bin at 2000 Hz is halved and
    // one at 500 Hz doubled.
    const double s = p.slope / 6.0;
    const double w = p.sampleRate / p.fftSize;
    // Set apart because bin 0 has frequency 0, whose power would be 0 for a rising slope and
    // infinite for a falling one.
    _gainTable[0] = 1.0f;
    for (int k = 1; k <= _halfSize; ++k) _gainTable[k] = static_cast<float>(std::pow(k * w / p.pivotHz, s));
}

void SpectralTilt::process(SpectralBuffer& frame, const SynthGraph&) {
    if (frame.fftSize() != _fftSize || !frame.isValid()) return;
    platform::vec::multiply(frame.magnitudes() + 1, _gainTable.data() + 1, frame.magnitudes() + 1, _binCount);
    frame.setDcValue(frame.dcValue() * _gainTable[0]);
    frame.setNyquistValue(frame.nyquistValue() * _gainTable[_halfSize]);
}

}  // namespace brellin
