/*
 * Resolves the signal and its four bounds at construction, then gathers the bounds into one set of
 * scalars per call, from which a law can form its terms.
 */
#include "BrellinSynth/Generators/Math/FourBoundMapBase.h"

namespace brellin {

FourBoundMapBase::FourBoundMapBase(const FourBoundMapParameters& params)
    : _in(params.in.resolved()),
      _inLo(params.inLo.resolved()),
      _inHi(params.inHi.resolved()),
      _outLo(params.outLo.resolved()),
      _outHi(params.outHi.resolved()),
      _mulAdd(params.mul, params.add) {}

FourBoundMapBase::Bounds FourBoundMapBase::readBounds(const SynthGraph& graph) const {
    Bounds bounds{};
    // Separate statements fix the order of these reads; as arguments of one function call their
    // order would be unspecified.
    bounds.inLo = _inLo.floatValue(graph);
    bounds.inHi = _inHi.floatValue(graph);
    bounds.outLo = _outLo.floatValue(graph);
    bounds.outHi = _outHi.floatValue(graph);
    return bounds;
}

}  // namespace brellin
