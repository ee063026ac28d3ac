/*
 * Checks a tempo change as it is built, so that an invalid one stops the program.
 */
#include "BrellinSynth/Score/Model/TempoChange.h"

#include "Platform/NumberText.h"
#include "Platform/Precondition.h"

#include <string>

namespace brellin {

TempoChange::TempoChange(int measure, double bpm) : _measure(measure), _bpm(bpm) {
    // Tested first, so when both arguments are bad the message names the measure.
    if (measure < 1)
        platform::preconditionFailure("TempoChange: measure " + std::to_string(measure) + " is below 1");
    // Written so that NaN fails.
    if (!(bpm > 0.0))
        platform::preconditionFailure("TempoChange: bpm " + platform::formatShortestDouble(bpm) + " is not above 0");
}

}  // namespace brellin
