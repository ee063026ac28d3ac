#pragma once
// How a MIDI backend keeps its promise that no callback of an object runs or
// begins once the object is disposed: the backend thread holds the gate while
// it calls one of a client's callbacks, and a disposer takes the gate before
// it takes the object away. A disposer on the backend thread itself (inside
// a callback) passes straight through: the call in progress is its own.
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::midi {

class MidiCallbackGate {
public:
    /// Called by the backend thread once, before it calls anything.
    void bindToThisThread() noexcept { _thread.store(std::this_thread::get_id()); }
    bool onBackendThread() const noexcept { return _thread.load() == std::this_thread::get_id(); }

    class Hold {
    public:
        explicit Hold(MidiCallbackGate& gate) {
            if (!gate.onBackendThread())
                _lock = std::unique_lock(gate._mutex);
        }

    private:
        std::unique_lock<std::mutex> _lock;
    };

private:
    std::mutex _mutex;
    std::atomic<std::thread::id> _thread{};
};

/// The keys of a map read under its lock, so that a backend's destructor can
/// dispose each object without holding the lock that disposal takes.
template <class Map>
std::vector<typename Map::key_type> keysUnderLock(std::mutex& mutex, const Map& map) {
    std::lock_guard lock(mutex);
    std::vector<typename Map::key_type> keys;
    for (const auto& entry : map)
        keys.push_back(entry.first);
    return keys;
}

}  // namespace platform::midi
