#pragma once
// A claim on something that at most one engine may hold at a time. The holder
// is named by its engine's serial, which no later engine reuses, so a new
// engine that happens to sit at a dead engine's address is never taken for the
// holder, and a holder that died without unbinding can be told apart from a
// live one and replaced.
#include "BrellinSynth/Binding/EngineIdentity.h"
#include "Platform/Uuid.h"

#include <atomic>
#include <cstdint>
#include <optional>

namespace brellin {

class EngineBinding {
public:
    /// Binds to `engine`. Throws EngineAddError::doubleAdd when already bound
    /// to it, boundToOtherEngine when a live engine holds it; a binding left by
    /// an engine that is gone is taken over. A failed bind leaves the binding
    /// as it was.
    void bind(const EngineIdentity& engine);
    /// Clears the binding if (and only if) it is to the engine with `serial`.
    bool unbind(std::uint64_t engineSerial);
    /// The serial of the holding engine, 0 when none.
    std::uint64_t boundSerial() const { return _serial.load(std::memory_order_acquire); }

    /// The identifier of the live engine with `serial`, or none once it is gone.
    static std::optional<platform::Uuid> liveIdentifier(std::uint64_t serial);

private:
    std::atomic<std::uint64_t> _serial{0};
};

}  // namespace brellin
