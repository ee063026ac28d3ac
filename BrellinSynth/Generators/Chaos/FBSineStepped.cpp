/*
 * The input order im, fb, a, c must match the _p indexes of the accessors; x and y start the
 * state.
 */
#include "BrellinSynth/Generators/Chaos/FBSineStepped.h"

namespace brellin::FBSineStepped {

Base::Base(const Parameters& parameters)
    : ChaoticMap(parameters.freq, {parameters.im, parameters.fb, parameters.a, parameters.c}, parameters.interpolation,
                 parameters.mul, parameters.add),
      _x(parameters.x),
      _y(parameters.y) {}

}  // namespace brellin::FBSineStepped
