#include "BrellinSynth/Generators/Spectral/AdditiveSynthesizer.h"

#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Buffers/SpectralFrameBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralProcessor.h"
#include "BrellinSynth/Generators/Spectral/SpectralStageMath.h"
#include "Platform/Precondition.h"
#include "Platform/Vector.h"

#include <algorithm>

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
    const double recordedRate = frames.sampleRate() > 0.0 ? frames.sampleRate() : engineRate;
    const int n = frames.fftSize();
    if (!_phaseIncrementsComputed) {
        // Fixed from now on, whatever rate later blocks report.
        const float ratio = static_cast<float>(recordedRate / engineRate);
        for (int k = 1; k < _halfSize; ++k)
            _phaseIncrements[k] = static_cast<float>(k) * spectralTwoPi * ratio / static_cast<float>(n);
        _phaseIncrementsComputed = true;
    }
    double* out = _result.channel(0);
    const int usable = std::min(frames.frameCount(), frames.framesWritten());
    if (usable < 1) {
        std::fill_n(out, count, 0.0);
        return finish(graph, count);
    }

    const double p = spectral::clampedUnit(_position.floatValue(graph));
    const spectral::FramePair at = spectral::framePair(static_cast<double>(usable - 1) * p, usable);
    frames.interpolateMagnitudes(spectral::binSpan(_interpMag), at.from, at.to, at.fraction);
    const int partials = _activePartials;
    float* magnitude = _interpMag.data() + 1;
    const float nyquist = 0.5f * static_cast<float>(engineRate);
    const float binHz = static_cast<float>(recordedRate / n);
    for (int k = 1; k <= partials; ++k)
        if (nyquist < static_cast<float>(k) * binHz) magnitude[k - 1] = 0.0f;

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
