/*
 * Divides the weighted sum by the plain one and scales to Hz: 50 over 5 at 46.875 Hz a bin gives
 * 468.75.
 */
#include "BrellinSynth/Generators/Spectral/SpectralCentroid.h"

#include <algorithm>
#include <cmath>

namespace brellin::SpectralCentroid {

Control::Control(const Parameters& parameters) : SpectralFeatureControlBase(parameters) {}

double Control::feature(const SynthGraph& graph) {
    (void)graph;
    double s = 0.0;
    double c = 0.0;
    sums(s, c);
    return s > 0.0 ? (c / s) * binWidth() : 0.0;
}

}  // namespace brellin::SpectralCentroid
