#include "BrellinSynth/Generators/Input/MouseInput.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>

namespace brellin {

namespace {

// Constant-initialised, so the render's first read never runs (or waits on)
// a static initialiser.
struct Registry {
    std::mutex lock;
    /// Owns the current bridge; changed under the lock.
    std::shared_ptr<MouseInputBridge> owner;
    /// What the render reads: the owner's bridge, or none.
    std::atomic<MouseInputBridge*> slot{nullptr};
    /// Read sections counted by the parity of the epoch they began in.
    std::atomic<std::uint64_t> epoch{0};
    std::atomic<std::int64_t> readers[2]{};
    /// Mouse generators alive.
    std::atomic<int> generators{0};
};

constinit Registry registry;

template <class Read>
double readCurrent(Read read, double fallback) {
    // Every operation sequentially consistent: a section that counts itself
    // after the writer looked at its counter also loads the slot after the
    // writer replaced it, so it cannot see the bridge being retired.
    const std::uint64_t parity = registry.epoch.load() & 1u;
    registry.readers[parity].fetch_add(1);
    const MouseInputBridge* bridge = registry.slot.load();
    const double value = bridge != nullptr ? read(*bridge) : fallback;
    registry.readers[parity].fetch_sub(1);
    return value;
}

/// Returns once no read section that could have loaded the slot before the
/// last store is still running. Two flips: sections of the current parity
/// drain while new ones count under the other, then the other drains too.
void waitForReadersToLeave() {
    for (int flip = 0; flip < 2; ++flip) {
        const std::uint64_t parity = registry.epoch.fetch_add(1) & 1u;
        while (registry.readers[parity].load() != 0) std::this_thread::yield();
    }
}

void replaceCurrent(std::shared_ptr<MouseInputBridge> next) {
    std::shared_ptr<MouseInputBridge> retired;
    {
        const std::lock_guard lock(registry.lock);
        if (next == registry.owner) return;
        registry.slot.store(next.get());
        retired = std::exchange(registry.owner, std::move(next));
        waitForReadersToLeave();
    }
    // Released here, on the registering thread, after every reader has left.
}

}  // namespace

void MouseInput::registerBridge(std::shared_ptr<MouseInputBridge> bridge) { replaceCurrent(std::move(bridge)); }

void MouseInput::unregister() { replaceCurrent(nullptr); }

std::shared_ptr<MouseInputBridge> MouseInput::current() {
    const std::lock_guard lock(registry.lock);
    return registry.owner;
}

double MouseInput::x() {
    return readCurrent([](const MouseInputBridge& bridge) { return bridge.x(); }, 0.5);
}

double MouseInput::y() {
    return readCurrent([](const MouseInputBridge& bridge) { return bridge.y(); }, 0.5);
}

double MouseInput::button() {
    return readCurrent([](const MouseInputBridge& bridge) { return bridge.button(); }, 0.0);
}

int MouseInput::readerCount() { return registry.generators.load(std::memory_order_relaxed); }

MouseInput::Reader::Reader() { registry.generators.fetch_add(1, std::memory_order_relaxed); }

MouseInput::Reader::~Reader() { registry.generators.fetch_sub(1, std::memory_order_relaxed); }

}  // namespace brellin
