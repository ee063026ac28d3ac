/*
 * Finds the geometric mean as the exponential of the mean logarithm, since multiplying many
 * magnitudes directly could overflow or underflow.
 */
#include "BrellinSynth/Generators/Spectral/SpectralFlatness.h"

#include <algorithm>
#include <cmath>

namespace brellin::SpectralFlatness {

Control::Control(const Parameters& parameters) : SpectralFeatureControlBase(parameters) {}

double Control::feature(const SynthGraph& graph) {
    (void)graph;
    double s = 0.0;
    double logs = 0.0;
    forEachBin([&](int, double m) {
        s += m;
        // An empty bin adds minus infinity, which exp later turns into 0.
        logs += std::log(m);
    });
    if (s == 0.0) return 0.0;
    const double k = static_cast<double>(spectral().binCount());
    return std::exp(logs / k) / (s / k);
}

}  // namespace brellin::SpectralFlatness
