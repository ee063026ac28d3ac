/*
 * Turns trigger and reset edges into a running count, kept between pulls together with the state
 * of both edge detectors.
 */
#include "BrellinSynth/Generators/Triggers/PulseCount.h"

namespace brellin::PulseCount {

Base::Base(const Parameters& parameters)
    : _trigInput(parameters.trigger.resolved()),
      _resetInput(parameters.reset.resolved()),
      _mulAdd(parameters.mul, parameters.add) {}

double Base::run(const SynthGraph& graph, int count, double* out) {
    const double* t = triggers::pulledOrSilence(_trigInput, graph, count);
    const double* r = triggers::pulledOrSilence(_resetInput, graph, count);
    double n = _count;
    for (int i = 0; i < count; ++i) {
        // Both detectors advance on every sample, before the branch; testing the trigger only when
        // no reset rises would leave its edge memory stale.
        const bool reset = _resetEdges.rises(r[i]);
        const bool trigger = _trigEdges.rises(t[i]);
        if (reset)
            n = trigger ? 1.0 : 0.0;
        else if (trigger)
            n += 1.0;
        out[i] = n;
    }
    _count = n;
    return n;
}

}  // namespace brellin::PulseCount
