/*
 * Turns a detection signal into beat, eighth, sixteenth and tempo channels, with one set of values
 * a compute. Each compute takes one detection value, either the flux of a spectral frame or a
 * feature input, and keeps the largest until enough samples have passed for a feature frame. That
 * maximum goes to the tracker core, whose pushes set the flags that the channels report. The flags
 * therefore have to be cleared before the pushes and read after them.
 */
#include "BrellinSynth/Generators/Analysis/BeatTrack.h"

#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralChain.h"
#include "BrellinSynth/Generators/Spectral/SpectralProcessor.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace brellin {

BeatTrackODF::BeatTrackODF(std::shared_ptr<SpectralChain::Audio> chain) : analysis(std::move(chain)) {
    // Tests the member, since the argument has been moved from.
    platform::precondition(analysis != nullptr, "BeatTrackODF: no chain");
}

BeatTrackODF::BeatTrackODF(std::shared_ptr<SpectralBuffer> spectral) : frame(std::move(spectral)) {
    platform::precondition(frame != nullptr, "BeatTrackODF: no frame");
}

BeatTrackODF BeatTrackODF::feature(ValidGeneratorInput in) {
    BeatTrackODF odf;
    odf.input = in.resolved();
    return odf;
}

namespace BeatTrack {

namespace {

// Null for a feature source, which is how detection() tells the cases apart.
std::shared_ptr<SpectralBuffer> spectralOf(const BeatTrackODF& source) {
    if (source.analysis) return source.analysis->spectralBuffer();
    return source.frame;
}

}  // namespace

Control::Control(const Parameters& p)
    : BlockRateControlGenerator(beatTrackOutputChannels),
      _analysis(p.source.analysis),
      _spectral(spectralOf(p.source)),
      _feature(p.source.input.value_or(ValidGeneratorInput(0.0))),
      _featureIsGenerator(p.source.input.has_value() && p.source.input->isGenerator()),
      _prevMag(makeSpectralScratch<float>(_spectral ? _spectral->binCount() : 1)),
      _core(p.tempoLimitA, p.tempoLimitB, p.preferredBPM, p.windowSeconds, beatTrackFeatureRate) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double v = detection(graph, count);
    _core.beatTriggered = _core.eighthTriggered = _core.sixteenthTriggered = false;
    if (_core.featureHop == 0) {
        const double rate = std::max(graph.engine->sampleRate(), 1.0);
        // At 48000 Hz this is lround(48000 / 86) = 558 samples.
        _core.featureHop = std::max(1, static_cast<int>(std::lround(rate / _core.featureRate)));
    }
    _core.odfAccum = std::max(_core.odfAccum, std::isfinite(v) && v > 0.0 ? v : 0.0);
    _core.sampleAccum += std::max(count, 0);
    // The remainder carries over, so block size does not shift the average frame spacing: with a
    // hop of 558, two blocks of 512 reach 1024, push once and leave 466. A block spanning several
    // hops pushes its maximum first and zeros after it.
    while (_core.sampleAccum >= _core.featureHop) {
        _core.sampleAccum -= _core.featureHop;
        _core.push(_core.odfAccum);
        _core.odfAccum = 0.0;
    }
    const double values[beatTrackOutputChannels] = {_core.beatTriggered ? 1.0 : 0.0, _core.eighthTriggered ? 1.0 : 0.0,
                                                    _core.sixteenthTriggered ? 1.0 : 0.0, _core.tempoBPM};
    for (int c = 0; c < beatTrackOutputChannels; ++c) std::fill_n(_result.channel(c), count, values[c]);
    _previousOutputValue = values[0];
    return finish(graph, count);
}

double Control::detection(const SynthGraph& graph, int count) {
    if (!_spectral) {
        if (!_featureIsGenerator) {
            const double value = _feature.floatValue(graph);
            return value > 0.0 ? value : 0.0;  // NaN and negatives count as 0
        }
        const BlockResult pulled = _feature.generator()->calculatedSamples(graph, count);
        if (pulled.channelCount < 1) return 0.0;
        const double* x = pulled.channel(0);
        double largest = 0.0;
        // A NaN sample fails the comparison and is passed over.
        for (int i = 0, n = std::min(count, pulled.length); i < n; ++i)
            if (x[i] > largest) largest = x[i];
        return largest;
    }
    // Pulled for its effect on the shared frame, so it has to come before the flux is read.
    if (_analysis) (void)_analysis->calculatedSamples(graph, count);
    return spectralFlux();
}

// Read every compute: one in which no frame arrived reads 0.
double Control::spectralFlux() {
    const SpectralBuffer& s = *_spectral;
    const int h = s.halfSize();
    float* prev = _prevMag.data();
    const float* mags = s.magnitudes();
    auto magnitude = [&](int k) {
        return k == 0 ? std::fabs(s.dcValue()) : k == h ? std::fabs(s.nyquistValue()) : mags[k];
    };
    // The first spectrum only primes the memory; measured against an empty one it would look like
    // an onset.
    if (_isFirstFrame) {
        for (int k = 0; k <= h; ++k) prev[k] = magnitude(k);
        _isFirstFrame = false;
        return 0.0;
    }
    double sum = 0.0;
    for (int k = 0; k <= h; ++k) {
        const float m = magnitude(k);
        const double d = static_cast<double>(m) - static_cast<double>(prev[k]);
        sum += d * d;
        prev[k] = m;
    }
    // Root mean square over the h + 1 bins: with h = 512 and a single bin changed by 3, sqrt(9 /
    // 513) is about 0.13.
    return std::sqrt(sum / static_cast<double>(h + 1));
}

}  // namespace BeatTrack
}  // namespace brellin
