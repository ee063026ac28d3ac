/*
 * Gets the centroid as a fractional bin number, then weights each bin's squared distance from it
 * by that bin's share of the total magnitude.
 */
#include "BrellinSynth/Generators/Spectral/SpectralSpread.h"

#include <algorithm>
#include <cmath>

namespace brellin::SpectralSpread {

Control::Control(const Parameters& parameters) : SpectralFeatureControlBase(parameters) {}

double Control::feature(const SynthGraph& graph) {
    (void)graph;
    double s = 0.0;
    double c = 0.0;
    sums(s, c);
    if (s == 0.0) return 0.0;
    const double centre = c / s;
    const double w = binWidth();
    double variance = 0.0;
    forEachBin([&](int k, double m) {
        // Equal magnitudes at bins 10 and 12, 20 Hz apart per bin, give centre 11, distances of 20
        // Hz and a result of 20 Hz.
        const double d = (static_cast<double>(k) - centre) * w;
        variance += d * d * m / s;
    });
    return std::sqrt(variance);
}

}  // namespace brellin::SpectralSpread
