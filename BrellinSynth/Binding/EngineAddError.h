#pragma once
// The error of putting a node or a resource into an engine. what() is the text
// a user reads; the kind and values are there for code that reacts to it.
#include "Platform/Uuid.h"

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace brellin {

class EngineAddError : public std::runtime_error {
public:
    enum class Kind { boundToOtherEngine, doubleAdd, rebuildFailed, pendingQueueFull, invalidDelay };

    /// `prior` is none when the engine that holds the resource is no longer known.
    static EngineAddError boundToOtherEngine(platform::Uuid current, std::optional<platform::Uuid> prior);
    static EngineAddError doubleAdd(platform::Uuid engine);
    /// Keeps `underlying` and takes its description from it (what() of a
    /// std::exception, a fixed text for anything else).
    static EngineAddError rebuildFailed(std::exception_ptr underlying);
    static EngineAddError pendingQueueFull();
    /// A delay in seconds that gives no sample time (not finite, or beyond the
    /// 64-bit sample clock).
    static EngineAddError invalidDelay(double seconds);

    Kind kind() const { return _kind; }
    /// boundToOtherEngine: the engine that was asked. doubleAdd: the engine. Nil otherwise.
    const platform::Uuid& engine() const { return _engine; }
    /// boundToOtherEngine: the engine already holding the resource, if known.
    const std::optional<platform::Uuid>& prior() const { return _prior; }
    /// rebuildFailed: the error the rebuild threw.
    const std::exception_ptr& underlying() const { return _underlying; }
    /// rebuildFailed: that error's own description.
    const std::string& underlyingDescription() const { return _underlyingDescription; }
    /// invalidDelay: the delay that was refused.
    double delay() const { return _delay; }

private:
    EngineAddError(Kind kind, const std::string& text) : std::runtime_error(text), _kind(kind) {}

    Kind _kind;
    platform::Uuid _engine;
    std::optional<platform::Uuid> _prior;
    std::exception_ptr _underlying;
    std::string _underlyingDescription;
    double _delay = 0.0;
};

}  // namespace brellin
