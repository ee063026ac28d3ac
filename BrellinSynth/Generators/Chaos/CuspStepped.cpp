/*
 * Hands a and b over in the order step() reads them back, as _p[0] and _p[1].
 */
#include "BrellinSynth/Generators/Chaos/CuspStepped.h"

namespace brellin::CuspStepped {

Base::Base(const Parameters& parameters)
    : ChaoticMap(parameters.freq, {parameters.a, parameters.b}, parameters.interpolation, parameters.mul,
                 parameters.add),
      _x(parameters.x) {}

}  // namespace brellin::CuspStepped
