/*
 * Builds both kinds of error; an invalid value's message is also its what() text.
 */
#include "BrellinSynth/Engine/Core/SynthesisEngineConfigError.h"

namespace brellin {

SynthesisEngineConfigError SynthesisEngineConfigError::invalidValue(std::string message) {
    // A separate copy, since moving the message into the by-value parameter may empty it before
    // the base class reads its text.
    std::string text = message;
    return SynthesisEngineConfigError(Kind::invalidValue, text, std::move(message));
}

SynthesisEngineConfigError SynthesisEngineConfigError::engineIsRunning() {
    return SynthesisEngineConfigError(Kind::engineIsRunning,
                                      "The engine is running: stop it before changing its sample rate "
                                      "or channel counts.",
                                      std::string());
}

}  // namespace brellin
