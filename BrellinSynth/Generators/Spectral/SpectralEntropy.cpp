/*
 * Measures evenness in two passes over the bins: sums gives the total, then feature turns each
 * magnitude into its share of that total.
 */
#include "BrellinSynth/Generators/Spectral/SpectralEntropy.h"

#include <algorithm>
#include <cmath>

namespace brellin::SpectralEntropy {

Control::Control(const Parameters& parameters) : SpectralFeatureControlBase(parameters) {}

double Control::feature(const SynthGraph& graph) {
    (void)graph;
    double s = 0.0;
    double c = 0.0;
    sums(s, c);
    if (s == 0.0) return 0.0;
    double h = 0.0;
    forEachBin([&](int, double m) {
        const double p = m / s;
        // An empty bin is skipped, because 0 times log2(0) would give NaN.
        if (p > 0.0) h -= p * std::log2(p);
    });
    return std::min(h / std::log2(static_cast<double>(spectral().binCount())), 1.0);
}

}  // namespace brellin::SpectralEntropy
