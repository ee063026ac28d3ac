/*
 * Compares the frame with the magnitudes in _prevMag and replaces them in the same pass, so a
 * result depends on the previous call to feature.
 */
#include "BrellinSynth/Generators/Spectral/SpectralFlux.h"

#include "BrellinSynth/Generators/Spectral/SpectralProcessor.h"

#include <algorithm>
#include <cmath>

namespace brellin::SpectralFlux {

Control::Control(const Parameters& parameters)
    : SpectralFeatureControlBase(parameters), _prevMag(makeSpectralScratch<float>(spectral().binCount())) {}

double Control::feature(const SynthGraph& graph) {
    (void)graph;
    float* prev = _prevMag.data();
    // The first call only fills prev; with no earlier frame, a difference would report a change
    // that never happened.
    if (_isFirstFrame) {
        forEachBin([&](int k, double m) { prev[k] = static_cast<float>(m); });
        _isFirstFrame = false;
        return 0.0;
    }
    double sum = 0.0;
    forEachBin([&](int k, double m) {
        const double d = m - static_cast<double>(prev[k]);
        sum += d * d;
        prev[k] = static_cast<float>(m);
    });
    return std::sqrt(sum / static_cast<double>(spectral().binCount()));
}

}  // namespace brellin::SpectralFlux
