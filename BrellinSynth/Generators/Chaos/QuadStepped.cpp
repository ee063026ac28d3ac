/*
 * Stores a, b, c by index for step(); from x = 0 the defaults give -0.75, then 0.5625.
 */
#include "BrellinSynth/Generators/Chaos/QuadStepped.h"

namespace brellin::QuadStepped {

Base::Base(const Parameters& parameters)
    : ChaoticMap(parameters.freq, {parameters.a, parameters.b, parameters.c}, parameters.interpolation, parameters.mul,
                 parameters.add),
      _x(parameters.x) {}

}  // namespace brellin::QuadStepped
