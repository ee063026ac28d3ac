/*
 * Inputs go in as a, b, matching _p; with the defaults, the first steps give 1, then -0.4.
 */
#include "BrellinSynth/Generators/Chaos/HenonStepped.h"

namespace brellin::HenonStepped {

Base::Base(const Parameters& parameters)
    : ChaoticMap(parameters.freq, {parameters.a, parameters.b}, parameters.interpolation, parameters.mul,
                 parameters.add),
      _xnm1(parameters.xnm1),
      _xn(parameters.xn) {}

}  // namespace brellin::HenonStepped
