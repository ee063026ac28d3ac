/*
 * Passes k as the single input; x and y are used unwrapped until the first step.
 */
#include "BrellinSynth/Generators/Chaos/StandardStepped.h"

namespace brellin::StandardStepped {

Base::Base(const Parameters& parameters)
    : ChaoticMap(parameters.freq, {parameters.k}, parameters.interpolation, parameters.mul, parameters.add),
      _x(parameters.x),
      _y(parameters.y) {}

}  // namespace brellin::StandardStepped
