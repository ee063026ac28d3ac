/*
 * Hands its parameters to RunningExtreme, which resolves input and trigger.
 */
#include "BrellinSynth/Generators/Analysis/RunningMin.h"

namespace brellin::RunningMin {

Base::Base(const Parameters& parameters) : RunningExtreme(parameters) {}

}  // namespace brellin::RunningMin
