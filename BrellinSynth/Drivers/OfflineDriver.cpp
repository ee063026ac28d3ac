/*
 * Every driver call returns at once, leaving the engine untouched.
 */
#include "BrellinSynth/Drivers/OfflineDriver.h"

namespace brellin {

void OfflineDriver::setup(SynthesisEngine&) {}
void OfflineDriver::start() {}
void OfflineDriver::stop() {}

}  // namespace brellin
