/*
 * Turns a frequency into map steps per output sample and reads the four-value history at a phase.
 * readRate() feeds advance(), which shifts the history; valueAt() then reads between its second
 * and third values.
 */
#include "BrellinSynth/Generators/Chaos/ChaoticBase.h"

#include "BrellinSynth/Graph/GraphEngine.h"

#include <algorithm>
#include <cmath>

namespace brellin {

ChaoticBase::ChaoticBase(const ValidGeneratorInput& freq, TableInterpolation interpolation,
                         const ValidGeneratorInput& mul, const ValidGeneratorInput& add)
    : _mulAdd(mul, add), _freq(freq.resolved()), _interpolation(interpolation) {}

double ChaoticBase::rate(double frequency, double sampleRate) noexcept {
    const double r = frequency / sampleRate;
    // A NaN rate would leave the phase NaN for good: it freezes instead.
    if (!(r > 0.0)) return 0.0;
    // At 44100 Hz, 22050 gives 0.5, a step every second sample; the cap bounds the steps advance()
    // loops through.
    return std::min(r, 64.0);
}

double ChaoticBase::readRate(const SynthGraph& graph) const noexcept {
    return rate(_freq.floatValue(graph), graph.engine->sampleRate());
}

double ChaoticBase::valueAt(double t) const noexcept {
    const double hM1 = _h[0], h0 = _h[1], h1 = _h[2], h2 = _h[3];
    switch (_interpolation) {
        case TableInterpolation::none:
            return h0;
        case TableInterpolation::linear:
            return h0 + t * (h1 - h0);
        case TableInterpolation::cubic:
            // Equals h0 at t = 0 and h1 at t = 1, so successive pieces meet.
            return 0.5 * (2 * h0 + (h1 - hM1) * t + (2 * hM1 - 5 * h0 + 4 * h1 - h2) * t * t +
                          (3 * h0 - hM1 - 3 * h1 + h2) * t * t * t);
    }
    return h0;
}

}  // namespace brellin
