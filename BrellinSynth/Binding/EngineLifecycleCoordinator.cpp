#include "BrellinSynth/Binding/EngineLifecycleCoordinator.h"

namespace brellin {

EngineLifecycleCoordinator& EngineLifecycleCoordinator::shared() {
    static EngineLifecycleCoordinator* instance = new EngineLifecycleCoordinator();
    return *instance;
}

std::vector<std::shared_ptr<SynthesisEngine>> EngineLifecycleCoordinator::liveEngines() const {
    // Only weak references are copied under the lock: a strong one made there
    // could turn out to be the last and run the engine's destructor, which
    // comes back here for the lock.
    std::vector<std::weak_ptr<SynthesisEngine>> registered;
    {
        std::lock_guard guard(_lock);
        registered.reserve(_engines.size());
        for (const auto& [identifier, ref] : _engines) registered.push_back(ref.engine);
    }
    std::vector<std::shared_ptr<SynthesisEngine>> live;
    live.reserve(registered.size());
    for (const auto& weak : registered) {
        if (auto engine = weak.lock()) live.push_back(std::move(engine));
    }
    return live;
}

bool EngineLifecycleCoordinator::isAlive(std::uint64_t serial) const { return !find(serial).expired(); }

std::optional<platform::Uuid> EngineLifecycleCoordinator::liveIdentifier(std::uint64_t serial) const {
    // Asked of the weak reference, not of the map alone: an engine whose last
    // reference is gone is not alive, even before its destructor unregisters it.
    std::weak_ptr<SynthesisEngine> weak;
    platform::Uuid identifier;
    {
        std::lock_guard guard(_lock);
        auto bySerial = _identifiersBySerial.find(serial);
        if (bySerial == _identifiersBySerial.end()) return std::nullopt;
        auto it = _engines.find(bySerial->second);
        if (it == _engines.end() || it->second.serial != serial) return std::nullopt;
        weak = it->second.engine;
        identifier = bySerial->second;
    }
    if (weak.expired()) return std::nullopt;
    return identifier;
}

std::shared_ptr<SynthesisEngine> EngineLifecycleCoordinator::engine(std::uint64_t serial) const {
    return find(serial).lock();
}

std::uint64_t EngineLifecycleCoordinator::makeSerial() {
    std::lock_guard guard(_lock);
    return ++_lastSerial;
}

void EngineLifecycleCoordinator::registerEngine(const platform::Uuid& identifier, std::uint64_t serial,
                                                std::weak_ptr<SynthesisEngine> engine) {
    std::lock_guard guard(_lock);
    _engines[identifier] = WeakEngineRef{std::move(engine), serial};
    _identifiersBySerial[serial] = identifier;
}

void EngineLifecycleCoordinator::unregisterEngine(const platform::Uuid& identifier, std::uint64_t serial) {
    std::weak_ptr<SynthesisEngine> removed;  // dropped after the lock is let go
    std::lock_guard guard(_lock);
    _identifiersBySerial.erase(serial);
    auto it = _engines.find(identifier);
    if (it != _engines.end() && it->second.serial == serial) {
        removed = std::move(it->second.engine);
        _engines.erase(it);
    }
}

std::weak_ptr<SynthesisEngine> EngineLifecycleCoordinator::find(std::uint64_t serial) const {
    std::lock_guard guard(_lock);
    auto bySerial = _identifiersBySerial.find(serial);
    if (bySerial == _identifiersBySerial.end()) return {};
    auto it = _engines.find(bySerial->second);
    if (it == _engines.end() || it->second.serial != serial) return {};
    return it->second.engine;
}

}  // namespace brellin
