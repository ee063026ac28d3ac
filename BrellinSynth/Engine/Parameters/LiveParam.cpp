/*
 * Hands the graph a live parameter's own node as generator input.
 */
#include "BrellinSynth/Engine/Parameters/LiveParam.h"

namespace brellin {

ValidGeneratorInput LiveParam::projectedAsValidInput() const { return ValidGeneratorInput(_node); }

}  // namespace brellin
