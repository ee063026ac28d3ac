/*
 * Applies one gain to a whole frame, loaded a single time so that a setScale from another thread
 * cannot split the frame between two gains.
 */
#include "BrellinSynth/Generators/Spectral/SpectralMagnitudeScale.h"

#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "Platform/Vector.h"

namespace brellin {

void SpectralMagnitudeScale::process(SpectralBuffer& frame, const SynthGraph&) {
    if (!frame.isValid()) return;
    const float s = _scale.load(std::memory_order_relaxed);
    // Starts at bin 1; DC and Nyquist go through their own setters.
    platform::vec::multiplyScalar(frame.magnitudes() + 1, s, frame.magnitudes() + 1, frame.interiorBinCount());
    frame.setDcValue(frame.dcValue() * s);
    frame.setNyquistValue(frame.nyquistValue() * s);
}

}  // namespace brellin
