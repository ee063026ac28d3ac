/*
 * Hands the graph the member's own node as an input.
 */
#include "BrellinSynth/Engine/Parameters/UIParam.h"

namespace brellin {

ValidGeneratorInput UIParam::projectedAsValidInput() const { return ValidGeneratorInput(_node); }

}  // namespace brellin
