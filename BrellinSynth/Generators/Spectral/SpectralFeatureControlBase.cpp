/*
 * Runs the block cycle the features share: pull the chain if there is one, call the subclass's
 * feature on the frame, and ramp to the result. _rampTarget carries that value over, so the next
 * ramp starts where this one was aimed.
 */
#include "BrellinSynth/Generators/Spectral/SpectralFeatureControlBase.h"

#include "BrellinSynth/Generators/Spectral/SpectralChain.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "Platform/Precondition.h"

namespace brellin {

namespace {

std::shared_ptr<SpectralBuffer> checkedSpectral(const SpectralFeatureControlBase::Parameters& p) {
    // Comparing the two null tests rejects both and neither alike, and must pass before the chain
    // is dereferenced.
    platform::precondition((p.analysis != nullptr) != (p.frame != nullptr),
                           "Spectral feature: give exactly one of an analysis chain and a frame");
    return p.analysis ? p.analysis->spectralBuffer() : p.frame;
}

}  // namespace

SpectralFeatureControlBase::SpectralFeatureControlBase(const Parameters& parameters)
    : BlockRateControlGenerator(1),
      _sampleRate(parameters.sampleRate),
      _analysis(parameters.analysis),
      _spectral(checkedSpectral(parameters)),
      _mulAdd(parameters.mul, parameters.add) {
    platform::precondition(_sampleRate >= 1.0, "Spectral feature: the sample rate must be at least 1");
}

BlockResult SpectralFeatureControlBase::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    // The pull comes before feature so that the frame read is current; only the frame matters, so
    // the result is dropped.
    if (_analysis) (void)_analysis->calculatedSamples(graph, count);
    if (count == 0) return finish(graph, count);
    const double value = feature(graph);
    const double from = _rampTarget;
    _rampTarget = value;
    _previousOutputValue = fillRampedResult(_result.view(), from, value, _mulAdd, graph, count);
    return finish(graph, count);
}

void SpectralFeatureControlBase::sums(double& s, double& c) const {
    s = 0.0;
    c = 0.0;
    forEachBin([&](int k, double m) {
        s += m;
        c += static_cast<double>(k) * m;
    });
}

}  // namespace brellin
