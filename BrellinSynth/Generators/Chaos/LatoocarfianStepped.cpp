/*
 * Sets the map's start state and stores a, b, c, d in the order its accessors index _p.
 */
#include "BrellinSynth/Generators/Chaos/LatoocarfianStepped.h"

namespace brellin::LatoocarfianStepped {

Base::Base(const Parameters& parameters)
    : ChaoticMap(parameters.freq, {parameters.a, parameters.b, parameters.c, parameters.d}, parameters.interpolation,
                 parameters.mul, parameters.add),
      _x(parameters.x),
      _y(parameters.y) {}

}  // namespace brellin::LatoocarfianStepped
