/*
 * Builds the a <= x form of RunningExtreme from its parameters.
 */
#include "BrellinSynth/Generators/Analysis/RunningMax.h"

namespace brellin::RunningMax {

Base::Base(const Parameters& parameters) : RunningExtreme(parameters) {}

}  // namespace brellin::RunningMax
