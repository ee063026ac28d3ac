/*
 * Builds the host's three kinds of error. Each factory composes the whole message first, because
 * std::runtime_error takes its text at construction, and then fills in the fields that belong to
 * its kind; the others keep their defaults.
 */
#include "BrellinSynth/Host/EngineHostError.h"

#include "Platform/ErrorText.h"

namespace brellin {

EngineHostError EngineHostError::duplicateRole(EngineHostRole role) {
    EngineHostError error(Kind::duplicateRole, "EngineHost: duplicate registration for role " + role.description() +
                                                   ". Use a distinct role identifier.");
    // Moved only now: description() above still had to read it.
    error._role = std::move(role);
    return error;
}

EngineHostError EngineHostError::startFailed(platform::Uuid engine, std::exception_ptr underlying) {
    // Described before `underlying` is moved away; the text serves both the message and
    // underlyingDescription().
    std::string description = platform::describeError(underlying);
    EngineHostError error(Kind::startFailed,
                          "EngineHost: startAll() failed at engine " + engine.toString() + ": " + description);
    error._engine = engine;
    error._underlying = std::move(underlying);
    error._underlyingDescription = std::move(description);
    return error;
}

EngineHostError EngineHostError::adoptRejected(platform::Uuid engine, std::string reason) {
    EngineHostError error(Kind::adoptRejected,
                          "EngineHost: adopt(existing:) rejected engine " + engine.toString() + ": " + reason);
    error._engine = engine;
    error._reason = std::move(reason);
    return error;
}

}  // namespace brellin
