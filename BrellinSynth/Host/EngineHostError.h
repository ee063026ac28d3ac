#pragma once
// What the engine host refuses: a role already taken, a start that failed
// (after the engines started before it were stopped again), and an engine to
// adopt that the registry does not know. what() is the readable text; the
// kind and values are there for code that reacts to it.
#include "BrellinSynth/Host/EngineHostRole.h"
#include "Platform/Uuid.h"

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace brellin {

class EngineHostError : public std::runtime_error {
public:
    enum class Kind { duplicateRole, startFailed, adoptRejected };

    static EngineHostError duplicateRole(EngineHostRole role);
    /// Keeps `underlying` and takes its description from it (what() of a
    /// std::exception, a fixed text for anything else).
    static EngineHostError startFailed(platform::Uuid engine, std::exception_ptr underlying);
    static EngineHostError adoptRejected(platform::Uuid engine, std::string reason);

    Kind kind() const { return _kind; }
    /// duplicateRole: the role; none otherwise.
    const std::optional<EngineHostRole>& role() const { return _role; }
    /// startFailed and adoptRejected: the engine's identifier; nil otherwise.
    const platform::Uuid& engine() const { return _engine; }
    /// startFailed: what the engine's start threw.
    const std::exception_ptr& underlying() const { return _underlying; }
    /// startFailed: that error's own description.
    const std::string& underlyingDescription() const { return _underlyingDescription; }
    /// adoptRejected: why.
    const std::string& reason() const { return _reason; }

private:
    EngineHostError(Kind kind, const std::string& text) : std::runtime_error(text), _kind(kind) {}

    Kind _kind;
    std::optional<EngineHostRole> _role;
    platform::Uuid _engine;
    std::exception_ptr _underlying;
    std::string _underlyingDescription;
    std::string _reason;
};

}  // namespace brellin
