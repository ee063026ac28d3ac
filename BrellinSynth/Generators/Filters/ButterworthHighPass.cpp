/*
 * Builds the high-pass by handing the shared base the high-pass designers and thread name.
 */
#include "BrellinSynth/Generators/Filters/ButterworthHighPass.h"

namespace brellin::ButterworthHighPass {

Audio::Audio(const Parameters& parameters)
    : ButterworthCascadeBase(parameters, butterworthHighPassDesigners, butterworthThreadNames::highPass) {}

}  // namespace brellin::ButterworthHighPass
