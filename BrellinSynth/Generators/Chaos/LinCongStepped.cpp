/*
 * Stores a, c, m as _p[0] to _p[2]; swapping two would silently change the map.
 */
#include "BrellinSynth/Generators/Chaos/LinCongStepped.h"

namespace brellin::LinCongStepped {

Base::Base(const Parameters& parameters)
    : ChaoticMap(parameters.freq, {parameters.a, parameters.c, parameters.m}, parameters.interpolation, parameters.mul,
                 parameters.add),
      _x(parameters.x) {}

}  // namespace brellin::LinCongStepped
