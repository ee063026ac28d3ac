/*
 * Resolves the signal and both range ends once, at construction; mul and add go to MulAddSpec as
 * given.
 */
#include "BrellinSynth/Generators/Math/ClipRangeBase.h"

namespace brellin {

ClipRangeBase::ClipRangeBase(const ClipRangeParameters& params)
    : _in(params.in.resolved()),
      _lo(params.lo.resolved()),
      _hi(params.hi.resolved()),
      _mulAdd(params.mul, params.add) {}

}  // namespace brellin
