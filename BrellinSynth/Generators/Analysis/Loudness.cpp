/*
 * Measures loudness in sone from a spectral frame once a block and ramps the output towards it.
 * The frame comes from a chain pulled first or from a buffer filled elsewhere. The band core
 * analyses it, then the chosen model reads the result. The ramp's end is kept as the next block's
 * start.
 */
#include "BrellinSynth/Generators/Analysis/Loudness.h"

#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralChain.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "Platform/Precondition.h"

#include <cmath>

namespace brellin::Loudness {

namespace {

// Runs in the initialiser list ahead of _core, which dereferences the result.
std::shared_ptr<SpectralBuffer> checkedSpectral(const Parameters& p) {
    platform::precondition((p.analysis != nullptr) != (p.frame != nullptr),
                           "Loudness: give exactly one of an analysis chain and a frame");
    return p.analysis ? p.analysis->spectralBuffer() : p.frame;
}

// Written so that NaN fails the comparison and gives 1.
double atLeastOne(double rate) { return rate >= 1.0 ? rate : 1.0; }

}  // namespace

Control::Control(const Parameters& p)
    : BlockRateControlGenerator(1),
      _analysis(p.analysis),
      _spectral(checkedSpectral(p)),
      _model(p.model),
      _core(_spectral->fftSize(), _spectral->binCount(), atLeastOne(p.sampleRate), p.calibrationDB),
      _sampleRate(atLeastOne(p.sampleRate)),
      _mulAdd(p.mul, p.add) {}

double Control::measure(int count) {
    _core.analyze(*_spectral);
    double sone = 0.0;
    if (const auto* iso = std::get_if<LoudnessModel::Iso532b>(&_model.kind()))
        sone = _core.iso532bLoudness(iso->field);
    else if (const auto* rt = std::get_if<LoudnessModel::RealtimeZwicker>(&_model.kind()))
        sone = _core.realtimeLoudness(rt->smask, rt->tmask, static_cast<double>(count) / _sampleRate);
    else
        sone = _core.barkEstimate();
    return std::isfinite(sone) && sone > 0.0 ? sone : 0.0;
}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (_analysis) (void)_analysis->calculatedSamples(graph, count);
    const double sone = measure(count);
    // Leaves before _rampTarget changes, since nothing was output.
    if (count == 0) return finish(graph, count);
    const double from = _rampTarget;
    _rampTarget = sone;
    _previousOutputValue = fillRampedResult(_result.view(), from, sone, _mulAdd, graph, count);
    return finish(graph, count);
}

}  // namespace brellin::Loudness
