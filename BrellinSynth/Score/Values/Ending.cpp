/*
 * Checks a volta's number and measure span on construction and reports all three values in one
 * message.
 */
#include "BrellinSynth/Score/Values/Ending.h"

#include "Platform/Precondition.h"

#include <string>

namespace brellin {

Ending::Ending(int number, int startMeasure, int stopMeasure)
    : _number(number), _startMeasure(startMeasure), _stopMeasure(stopMeasure) {
    // Start 3 with stop 3 passes as a one-measure ending; start 3 with stop 2 fails.
    if (number < 1 || startMeasure < 1 || stopMeasure < startMeasure) [[unlikely]]
        platform::preconditionFailure("Ending: number " + std::to_string(number) + " over measures " +
                                      std::to_string(startMeasure) + "..." + std::to_string(stopMeasure) +
                                      " needs a number and a start of at least 1 and a stop not before the start");
}

}  // namespace brellin
