/*
 * Passes an empty input list: only the start state x, y shapes the map's course.
 */
#include "BrellinSynth/Generators/Chaos/GbmanStepped.h"

namespace brellin::GbmanStepped {

Base::Base(const Parameters& parameters)
    : ChaoticMap(parameters.freq, {}, parameters.interpolation, parameters.mul, parameters.add),
      _x(parameters.x),
      _y(parameters.y) {}

}  // namespace brellin::GbmanStepped
