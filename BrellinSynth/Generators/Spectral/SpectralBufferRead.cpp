#include "BrellinSynth/Generators/Spectral/SpectralBufferRead.h"

#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Buffers/SpectralFrameBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralStageMath.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <cstddef>

namespace brellin {

namespace {

const SpectralBufferRead::Parameters& checked(const SpectralBufferRead::Parameters& p) {
    platform::precondition(p.frames != nullptr, "SpectralBufferRead needs a frame buffer");
    platform::precondition(p.fftSize == p.frames->fftSize(),
                           "SpectralBufferRead: the FFT size must be the frame buffer's");
    platform::precondition(p.hopSize >= 1, "SpectralBufferRead: the hop must be at least 1");
    return p;
}

}  // namespace

SpectralBufferRead::SpectralBufferRead(const Parameters& parameters)
    : SpectralBufferGenerator(1),
      _spectralBuffer(std::make_shared<SpectralBuffer>(checked(parameters).fftSize)),
      _hopSize(parameters.hopSize),
      _frameBuffer(parameters.frames),
      _position(parameters.position.resolved()),
      _binCount(parameters.fftSize / 2 - 1),
      _interpMag(makeSpectralScratch<float>(parameters.fftSize / 2)),
      _interpPhase(makeSpectralScratch<float>(parameters.fftSize / 2)) {}

BlockResult SpectralBufferRead::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    std::fill_n(_result.channel(0), count, 0.0);
    for (int left = count; left > 0;) {
        const int run = std::min(left, _hopSize - _hopCounter);
        _hopCounter += run;
        left -= run;
        if (_hopCounter == _hopSize) {
            _hopCounter = 0;
            writeFrame(graph);
        }
    }
    return finish(graph, count);
}

void SpectralBufferRead::writeFrame(const SynthGraph& graph) {
    const SpectralFrameBuffer& frames = *_frameBuffer;
    const int usable = std::min(frames.frameCount(), frames.framesWritten());
    if (usable <= 0) return;
    const double p = spectral::clampedUnit(_position.floatValue(graph));
    const spectral::FramePair at = spectral::framePair(static_cast<double>(usable - 1) * p, usable);
    frames.interpolateMagnitudes(spectral::binSpan(_interpMag), at.from, at.to, at.fraction);
    frames.interpolatePhases(spectral::binSpan(_interpPhase), at.from, at.to, at.fraction);
    SpectralBuffer& frame = *_spectralBuffer;
    const float t = at.fraction;
    const float dcFrom = frames.dc(at.from);
    const float nyquistFrom = frames.nyquist(at.from);
    frame.setDcValue(dcFrom + t * (frames.dc(at.to) - dcFrom));
    frame.setNyquistValue(nyquistFrom + t * (frames.nyquist(at.to) - nyquistFrom));
    const auto n = static_cast<std::size_t>(_binCount);
    std::copy_n(_interpMag.data() + 1, n, frame.magnitudes() + 1);
    std::copy_n(_interpPhase.data() + 1, n, frame.phases() + 1);
}

}  // namespace brellin
