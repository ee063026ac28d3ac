#include "BrellinSynth/Generators/Spectral/AdditiveSynthesizer.h"

#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Buffers/SpectralFrameBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralProcessor.h"
#include "BrellinSynth/Generators/Spectral/SpectralFramePlayback.h"
#include "BrellinSynth/Generators/Spectral/SpectralStageMath.h"
#include "Platform/Precondition.h"
#include "Platform/Vector.h"

#include <algorithm>
#include <cmath>

namespace brellin::AdditiveSynthesizer {

namespace {

int checkedHalfSize(const Parameters& p) {
    platform::precondition(p.frames != nullptr, "AdditiveSynthesizer needs a frame buffer");
    return p.frames->halfSize();
}

}  // namespace

Audio::Audio(const Parameters& parameters)
    : AudioGenerator(1),
      _frameBuffer(parameters.frames),
      _position(parameters.position.resolved()),
      _halfSize(checkedHalfSize(parameters)),
      _activePartials(parameters.partials < 1 || parameters.partials > _halfSize - 1 ? _halfSize - 1
                                                                                     : parameters.partials),
      _interpMag(makeSpectralScratch<float>(_halfSize)),
      _phases(makeSpectralScratch<float>(_halfSize)),
      _phaseIncrements(makeSpectralScratch<float>(_halfSize)),
      _sinBuf(makeSpectralScratch<float>(_halfSize)),
      _mulAdd(parameters.mul, parameters.add) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const SpectralFrameBuffer& frames = *_frameBuffer;
    const double engineRate = graph.engine->sampleRate();
    // A rate read from a file may be anything: one that is not a positive
    // number plays at the engine's.
    const double fileRate = frames.sampleRate();
    const double recordedRate = fileRate > 0.0 && std::isfinite(fileRate) ? fileRate : engineRate;
    const int n = frames.fftSize();
    if (!_phaseIncrementsComputed) {
        // Fixed from now on, whatever rate later blocks report.
        const float ratio = static_cast<float>(recordedRate / engineRate);
        for (int k = 1; k < _halfSize; ++k)
            _phaseIncrements[k] = static_cast<float>(k) * spectralTwoPi * ratio / static_cast<float>(n);
        _phaseIncrementsComputed = true;
    }
    double* out = _result.channel(0);
    const int usable = spectral::usableFrames(frames);
    if (usable < 1) {
        std::fill_n(out, count, 0.0);
        return finish(graph, count);
    }

    const double p = spectral::clampedUnit(_position.floatValue(graph));
    const spectral::FramePair at = spectral::framePair(static_cast<double>(usable - 1) * p, usable);
    frames.interpolateMagnitudes(spectral::binSpan(_interpMag), at.from, at.to, at.fraction);
    // Bins above the engine's Nyquist frequency are muted, and those are the
    // highest ones: they are left out of the sums altogether, which adds
    // nothing but zeros, and keeps every phase that is summed below half a
    // turn a sample (so within the vector sine's exact range between
    // reductions) and a recording at a far higher rate from costing more.
    const float nyquist = 0.5f * static_cast<float>(engineRate);
    const float binHz = static_cast<float>(recordedRate / n);
    int partials = _activePartials;
    while (partials > 0 && nyquist < static_cast<float>(partials) * binHz) --partials;
    float* magnitude = _interpMag.data() + 1;

    float* phase = _phases.data() + 1;
    const float* increment = _phaseIncrements.data() + 1;
    float* sine = _sinBuf.data() + 1;
    for (int i = 0; i < count;) {
        const int run = std::min(count - i, reductionPeriod - _samplesSinceReduction);
        for (const int end = i + run; i < end; ++i) {
            platform::vec::add(phase, increment, phase, partials);
            platform::vec::sine(phase, sine, partials);
            out[i] = static_cast<double>(platform::vec::dotProduct(sine, magnitude, partials));
        }
        _samplesSinceReduction += run;
        if (_samplesSinceReduction == reductionPeriod) {
            spectral::ieeeRemainders(phase, spectralTwoPi, phase, partials);
            _samplesSinceReduction = 0;
        }
    }
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin::AdditiveSynthesizer
