/*
 * Selects the HeldPulse mode whose level is taken from the trigger.
 */
#include "BrellinSynth/Generators/Triggers/Trig.h"

namespace brellin::Trig {

Base::Base(const Parameters& parameters) : HeldPulse(parameters, false) {}

}  // namespace brellin::Trig
