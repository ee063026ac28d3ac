/*
 * Adds one angle to a frame's interior phases in place and wraps the sums. The angle is reduced
 * before it is added, so one wrap per bin is enough afterwards.
 */
#include "BrellinSynth/Generators/Spectral/SpectralPhaseShift.h"

#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralStageMath.h"
#include "Platform/Vector.h"

#include <cmath>

namespace brellin {

SpectralPhaseShift::SpectralPhaseShift(int fftSize, PhaseShiftAmount amount)
    : _fftSize(fftSize),
      _halfSize(spectral::checkedHalfSize(fftSize, "SpectralPhaseShift: the FFT size must be a power of two of at least 4")),
      _binCount(_halfSize - 1),
      _radians(amount.angle()),
      _flipsRealPart(amount.flipsRealPart()) {}

void SpectralPhaseShift::process(SpectralBuffer& frame, const SynthGraph&) {
    if (frame.fftSize() != _fftSize || !frame.isValid()) return;
    // fmod leaves less than a full turn either way, which a single wrap brings within half a turn:
    // 7.0 becomes about 0.717, and 5.0 becomes about -1.283.
    const float a = spectral::wrappedOnce(std::fmod(_radians.load(std::memory_order_relaxed), spectralTwoPi));
    float* phases = frame.phases() + 1;
    platform::vec::addScalar(phases, a, phases, _binCount);
    wrapPhasesOnce(phases, _binCount);
    if (_flipsRealPart) {
        frame.setDcValue(-frame.dcValue());
        frame.setNyquistValue(-frame.nyquistValue());
    }
}

}  // namespace brellin
