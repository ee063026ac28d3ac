#pragma once
// The process-wide weak list of every engine that exists. An engine enters it
// once its construction has completed and leaves it as its destruction begins,
// so the list never hands out a dying engine. Code that holds only an engine's
// identity (a synthesizer's binding, a buffer's exclusive binding) asks here
// whether that engine still lives.
//
// The lock guards map access only: nothing in here calls into an engine, runs
// an engine's destructor or takes another lock while holding it.
#include "Platform/Uuid.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace brellin {

class SynthesisEngine;

class EngineLifecycleCoordinator {
public:
    /// The one instance, created on first use and never destroyed (engines may
    /// die during static destruction and must still find it).
    static EngineLifecycleCoordinator& shared();

    EngineLifecycleCoordinator(const EngineLifecycleCoordinator&) = delete;
    EngineLifecycleCoordinator& operator=(const EngineLifecycleCoordinator&) = delete;

    /// Strong references to every registered engine that is still alive.
    std::vector<std::shared_ptr<SynthesisEngine>> liveEngines() const;
    /// Whether the engine with `serial` is registered and alive.
    bool isAlive(std::uint64_t serial) const;
    /// The identifier of the engine with `serial` while it is alive, else none.
    std::optional<platform::Uuid> liveIdentifier(std::uint64_t serial) const;
    /// That engine, or null once it is gone (or was never registered).
    std::shared_ptr<SynthesisEngine> engine(std::uint64_t serial) const;

private:
    friend class EngineIdentity;
    friend class SynthesisEngine;

    struct WeakEngineRef {
        std::weak_ptr<SynthesisEngine> engine;
        std::uint64_t serial;
    };

    EngineLifecycleCoordinator() = default;

    /// A number no other engine of this process has had or will have; never 0.
    std::uint64_t makeSerial();
    void registerEngine(const platform::Uuid& identifier, std::uint64_t serial,
                        std::weak_ptr<SynthesisEngine> engine);
    void unregisterEngine(const platform::Uuid& identifier, std::uint64_t serial);

    std::weak_ptr<SynthesisEngine> find(std::uint64_t serial) const;

    mutable std::mutex _lock;
    std::unordered_map<platform::Uuid, WeakEngineRef> _engines;
    std::unordered_map<std::uint64_t, platform::Uuid> _identifiersBySerial;
    std::uint64_t _lastSerial = 0;
};

}  // namespace brellin
