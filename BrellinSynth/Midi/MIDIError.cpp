/*
 * Turns an error kind and platform status into the text the exception base is built with.
 */
#include "BrellinSynth/Midi/MIDIError.h"

namespace brellin {

std::string MIDIError::describe(Kind kind, std::int32_t status) {
    const char* name = "threadDidNotExit";
    switch (kind) {
    case Kind::clientCreateFailed: name = "clientCreateFailed"; break;
    case Kind::portCreateFailed: name = "portCreateFailed"; break;
    case Kind::virtualPortFailed: name = "virtualPortFailed"; break;
    case Kind::sendFailed: name = "sendFailed"; break;
    case Kind::notStarted: name = "notStarted"; break;
    case Kind::alreadyStarted: name = "alreadyStarted"; break;
    case Kind::threadDidNotExit: break;
    }
    // Relies on declaration order: kinds up to sendFailed carry a status, so sendFailed with -50
    // gives "sendFailed(-50)".
    if (kind > Kind::sendFailed) return name;
    return std::string(name) + "(" + std::to_string(status) + ")";
}

}  // namespace brellin
