/*
 * Goes over the base class's bins twice: once to sum the squared magnitudes, then again until the
 * running sum reaches the wanted share.
 */
#include "BrellinSynth/Generators/Spectral/SpectralRolloff.h"

#include <algorithm>
#include <cmath>

namespace brellin::SpectralRolloff {

Control::Control(const Parameters& parameters)
    : SpectralFeatureControlBase(parameters), _rolloffInput(parameters.rolloff.resolved()) {}

double Control::feature(const SynthGraph& graph) {
    double f = _rolloffInput.floatValue(graph);
    // NaN is tested first because clamp would let it through.
    f = std::isnan(f) ? 0.0 : std::clamp(f, 0.0, 1.0);
    double energy = 0.0;
    forEachBin([&](int, double m) { energy += m * m; });
    if (energy == 0.0) return 0.0;
    // Energies 1, 4, 4, 1 and a fraction of 0.5 give a target of 5, reached at the second of them.
    const double target = f * energy;
    double running = 0.0;
    const int found = firstBinWhere([&](int, double m) {
        running += m * m;
        return running >= target;
    });
    return static_cast<double>(found) * binWidth();
}

}  // namespace brellin::SpectralRolloff
