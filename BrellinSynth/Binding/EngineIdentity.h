#pragma once
// Who an engine is, apart from everything it does: the identifier that names it
// in messages, and a serial no other engine of the process has had or will
// have. Bindings (a synthesizer's, a buffer's) hold only this, never the
// engine, so they sit below it; the engine is the one class that derives from it.
#include "Platform/Uuid.h"

#include <cstdint>
#include <string_view>

namespace brellin {

/// The engine's reverse-DNS prefix, for identifiers it makes up (the device
/// pair it opens, and what later names files and preferences).
inline constexpr std::string_view engineReverseDNSPrefix = "com.fuzzmoor.brellin";

class EngineIdentity {
public:
    EngineIdentity(const EngineIdentity&) = delete;
    EngineIdentity& operator=(const EngineIdentity&) = delete;

    /// Names the engine in messages and in the registry.
    const platform::Uuid& identifier() const { return _identifier; }
    /// Never reused within the process, unlike a memory address.
    std::uint64_t serial() const { return _serial; }

protected:
    /// A random identifier and a fresh serial.
    EngineIdentity();
    ~EngineIdentity() = default;

private:
    const platform::Uuid _identifier;
    const std::uint64_t _serial;
};

}  // namespace brellin
