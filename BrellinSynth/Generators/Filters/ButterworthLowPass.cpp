/*
 * Builds the low-pass by handing the shared base the low-pass designers and thread name.
 */
#include "BrellinSynth/Generators/Filters/ButterworthLowPass.h"

namespace brellin::ButterworthLowPass {

Audio::Audio(const Parameters& parameters)
    : ButterworthCascadeBase(parameters, butterworthLowPassDesigners, butterworthThreadNames::lowPass) {}

}  // namespace brellin::ButterworthLowPass
