/*
 * Sets up the inputs of a curve map and reduces a bound, whether generator or constant, to one
 * number per compute.
 */
#include "BrellinSynth/Generators/Math/CurveMapBase.h"

namespace brellin {

// The two flags query the resolved members, so _low and _high must stay declared before them.
CurveMapBase::CurveMapBase(const CurveMapParameters& params)
    : _in(params.in.resolved()),
      _low(params.low.resolved()),
      _high(params.high.resolved()),
      _lowIsGenerator(_low.isGenerator()),
      _highIsGenerator(_high.isGenerator()),
      _curve(params.curve),
      _mulAdd(params.mul, params.add) {}

double CurveMapBase::heldBound(const ValidGeneratorInput& bound, bool isGenerator, const SynthGraph& graph,
                               int count) {
    if (isGenerator && count > 0) {
        double last = 0.0;
        if (bound.readAllowingShortPull(graph, count, true).lastSample(0, last)) return last;
    }
    // Also reached by a generator when count is 0 or its pull yields no last sample.
    return bound.floatValue(graph);
}

}  // namespace brellin
