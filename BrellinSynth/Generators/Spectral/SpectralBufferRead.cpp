/*
 * Plays frames out of a recording at a movable position while putting out silence. Pulling samples
 * drives the hop clock, and each hop it counts blends two neighbouring recorded frames into the
 * buffer that this source owns and shares.
 */
#include "BrellinSynth/Generators/Spectral/SpectralBufferRead.h"

#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Buffers/SpectralFrameBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralFramePlayback.h"

#include <algorithm>
#include <cstddef>

namespace brellin {

SpectralBufferRead::SpectralBufferRead(const Parameters& parameters)
    : SpectralBufferGenerator(1),
      _spectralBuffer(std::make_shared<SpectralBuffer>(
          spectral::checkedRecording(parameters.frames, parameters.fftSize, parameters.hopSize,
                                     "SpectralBufferRead needs a frame buffer of its FFT size and a hop of at least 1")
              ->fftSize())),
      _hopSize(parameters.hopSize),
      _frameBuffer(parameters.frames),
      _position(parameters.position.resolved()),
      _hopClock(parameters.hopSize),
      _binCount(parameters.fftSize / 2 - 1),
      _interpMag(makeSpectralScratch<float>(parameters.fftSize / 2)),
      _interpPhase(makeSpectralScratch<float>(parameters.fftSize / 2)) {}

BlockResult SpectralBufferRead::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    std::fill_n(_result.channel(0), count, 0.0);
    _hopClock.run(count, [&] { writeFrame(graph); });
    return finish(graph, count);
}

void SpectralBufferRead::writeFrame(const SynthGraph& graph) {
    const SpectralFrameBuffer& frames = *_frameBuffer;
    const int usable = spectral::usableFrames(frames);
    if (usable <= 0) return;
    const double p = spectral::clampedUnit(_position.floatValue(graph));
    // The position spans the gaps between frames, hence one less than their number. With 11 usable
    // frames, 0.25 lands on 2.5, halfway between frames 2 and 3.
    const spectral::FramePair at = spectral::framePair(static_cast<double>(usable - 1) * p, usable);
    frames.interpolateMagnitudes(spectral::binSpan(_interpMag), at.from, at.to, at.fraction);
    frames.interpolatePhases(spectral::binSpan(_interpPhase), at.from, at.to, at.fraction);
    SpectralBuffer& frame = *_spectralBuffer;
    spectral::setInterpolatedEdges(frame, frames, at);
    const auto n = static_cast<std::size_t>(_binCount);
    // Bin k sits at element k of the scratch, so the copies start at 1 and leave out DC, which was
    // set with Nyquist above.
    std::copy_n(_interpMag.data() + 1, n, frame.magnitudes() + 1);
    std::copy_n(_interpPhase.data() + 1, n, frame.phases() + 1);
}

}  // namespace brellin
