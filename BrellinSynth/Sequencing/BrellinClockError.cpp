/*
 * Builds the error for a refused tempo, putting the number both in the message text and in a field
 * that handlers can read.
 */
#include "BrellinSynth/Sequencing/BrellinClockError.h"

#include "Platform/NumberText.h"

#include <string>

namespace brellin {

BrellinClockError BrellinClockError::invalidTempo(double bpm) {
    return BrellinClockError(Kind::invalidTempo,
                             "A tempo clock needs a finite tempo above 0 bpm, got " +
                                 platform::formatShortestDouble(bpm) + ".",
                             bpm);
}

}  // namespace brellin
