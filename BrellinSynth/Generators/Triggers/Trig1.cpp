/*
 * Selects the HeldPulse mode whose level stays at 1.
 */
#include "BrellinSynth/Generators/Triggers/Trig1.h"

namespace brellin::Trig1 {

Base::Base(const Parameters& parameters) : HeldPulse(parameters, true) {}

}  // namespace brellin::Trig1
