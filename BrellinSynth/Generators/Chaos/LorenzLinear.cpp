/*
 * Stores s, r, b, h in the index order step() reads through its accessors, and starts the Euler
 * state at x, y, z.
 */
#include "BrellinSynth/Generators/Chaos/LorenzLinear.h"

namespace brellin::LorenzLinear {

Base::Base(const Parameters& parameters)
    : ChaoticMap(parameters.freq, {parameters.s, parameters.r, parameters.b, parameters.h}, parameters.interpolation,
                 parameters.mul, parameters.add),
      _x(parameters.x),
      _y(parameters.y),
      _z(parameters.z) {}

}  // namespace brellin::LorenzLinear
