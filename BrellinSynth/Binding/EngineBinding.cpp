/*
 * Claims and releases one atomic serial by compare-and-swap, 0 meaning free, so when several
 * engines race for a free binding one wins. A losing bind asks the shared coordinator whether the
 * holder still lives.
 */
#include "BrellinSynth/Binding/EngineBinding.h"

#include "BrellinSynth/Binding/EngineAddError.h"
#include "BrellinSynth/Binding/EngineLifecycleCoordinator.h"

namespace brellin {

std::optional<platform::Uuid> EngineBinding::liveIdentifier(std::uint64_t serial) {
    return EngineLifecycleCoordinator::shared().liveIdentifier(serial);
}

void EngineBinding::bind(const EngineIdentity& engine) {
    const std::uint64_t mine = engine.serial();
    std::uint64_t holder = 0;
    // On failure the exchange loads the current serial into holder, which the checks below rely
    // on.
    if (_serial.compare_exchange_strong(holder, mine, std::memory_order_acq_rel)) return;
    if (holder == mine) throw EngineAddError::doubleAdd(engine.identifier());
    if (auto prior = liveIdentifier(holder)) throw EngineAddError::boundToOtherEngine(engine.identifier(), prior);

    // The holder is gone without unbinding: take the binding over.
    std::uint64_t expected = holder;
    // Clears only the dead serial just seen: with 3 gone and 7 binding, the value goes 3, 0, 7. If
    // 9 claims it in between, found becomes 9 and is judged afresh.
    _serial.compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
    std::uint64_t found = 0;
    if (_serial.compare_exchange_strong(found, mine, std::memory_order_acq_rel)) return;
    if (found == mine) throw EngineAddError::doubleAdd(engine.identifier());
    if (auto prior = liveIdentifier(found)) throw EngineAddError::boundToOtherEngine(engine.identifier(), prior);
    // Yet another engine took it and is gone too: leave the binding free for a retry.
    _serial.compare_exchange_strong(found, 0, std::memory_order_acq_rel);
    throw EngineAddError::boundToOtherEngine(engine.identifier(), std::nullopt);
}

bool EngineBinding::unbind(std::uint64_t engineSerial) {
    std::uint64_t expected = engineSerial;
    // Serial 0 is refused first, since swapping 0 for 0 on a free binding would report success.
    return engineSerial != 0 && _serial.compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
}

}  // namespace brellin
