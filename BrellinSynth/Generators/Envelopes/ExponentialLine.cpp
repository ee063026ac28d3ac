/*
 * Interpolates linearly between the logarithms of the two magnitudes and puts the sign back after
 * the exponential, while LineBase keeps the clock and asks for the value at each block's end. The
 * logarithms are taken once, at construction, so a look-up costs one exponential.
 */
#include "BrellinSynth/Generators/Envelopes/ExponentialLine.h"

#include "BrellinSynth/Graph/RootRegistration.h"
#include "Platform/Precondition.h"

#include <cmath>

namespace brellin::ExponentialLine {

std::shared_ptr<Control> Control::make(const Parameters& parameters) {
    auto line = std::make_shared<Control>(Passkey(), parameters);
    registerAutoFreeProbe(line, parameters.doneAction);
    return line;
}

Control::Control(Passkey, const Parameters& parameters)
    : LineBase(parameters, "ExponentialLine.Control"),
      _sign(parameters.start > 0.0 ? 1.0 : -1.0),
      _logAbsStart(std::log(std::fabs(parameters.start))),
      _logAbsEnd(std::log(std::fabs(parameters.end))) {
    platform::precondition(parameters.start != 0.0 && parameters.end != 0.0,
                           "ExponentialLine.Control: start and end must not be 0");
    platform::precondition((parameters.start > 0.0) == (parameters.end > 0.0),
                           "ExponentialLine.Control: start and end must have the same sign");
}

double Control::valueAt(double fraction) const {
    // From -1 to -100 at 0.5, the logarithms 0 and 4.605 give 2.303, the exponential 10, and the
    // sign -10.
    return _sign * std::exp(_logAbsStart + (_logAbsEnd - _logAbsStart) * fraction);
}

}  // namespace brellin::ExponentialLine
