#pragma once
// A setup factory the Butterworth tests control: it counts what it makes and
// destroys, notes who destroyed each setup and when, and can hold creations
// back until the test grants them, or refuse them all.
//
//   auto factory = std::make_shared<TestSetupFactory>(TestSetupFactory::Mode::hold);
//   ... render a block: the setup thread now waits inside create() ...
//   ASSERT_TRUE(factory->waitUntil([&] { return factory->heldCreations() == 1; }));
//   factory->grant(1);                       // that creation goes through
//   factory->open();                         // and every later one
//
// Waits are on the factory's own condition, with a deadline far beyond any
// machine's delay: they never time how fast the setup thread runs.
#include "BrellinSynth/Generators/Filters/BiquadCascade.h"
#include "BrellinSynth/Generators/Filters/ButterworthSectionEngine.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace fuzzmoor::test {

inline constexpr std::chrono::seconds generousDeadline{60};

class TestSetupFactory final : public brellin::ButterworthSetupFactory {
public:
    enum class Mode {
        make,    ///< every creation goes through at once
        hold,    ///< creations wait for grant() or open()
        refuse,  ///< every creation fails
    };

    explicit TestSetupFactory(Mode mode = Mode::make) : _mode(mode) {}

    brellin::BiquadCascadeSetup* create(const brellin::BiquadCoeffPacket& packet) override {
        std::unique_lock lock(_mutex);
        ++_held;
        _changed.notify_all();
        _changed.wait(lock, [&] { return _mode != Mode::hold || _permits > 0; });
        --_held;
        if (_mode == Mode::hold) --_permits;
        ++_attempts;
        brellin::BiquadCascadeSetup* setup = nullptr;
        if (_mode != Mode::refuse) {
            setup = brellin::BiquadCascadeSetup::create(packet.d.data(), packet.numSections);
            _live.insert(setup);
            _made.push_back(setup);
        }
        _changed.notify_all();
        return setup;
    }

    void destroy(brellin::BiquadCascadeSetup* setup) noexcept override {
        std::lock_guard lock(_mutex);
        if (_live.erase(setup) == 0) ++_unknownDestroys;
        if (_engineGone) ++_lateDestroys;
        _destroyers.push_back(std::this_thread::get_id());
        ++_destroyed;
        brellin::BiquadCascadeSetup::destroy(setup);
        _changed.notify_all();
    }

    // ---- The test's side ----------------------------------------------------------

    /// Lets `n` more held creations through.
    void grant(int n) {
        std::lock_guard lock(_mutex);
        _permits += n;
        _changed.notify_all();
    }
    /// Lets every creation through from now on.
    void open() {
        std::lock_guard lock(_mutex);
        _mode = Mode::make;
        _changed.notify_all();
    }
    /// Marks the engine destroyed: a destroy() after this is counted late.
    void engineGone() {
        std::lock_guard lock(_mutex);
        _engineGone = true;
    }

    /// Waits until `condition` (read under the factory's lock when it changes,
    /// and polled besides for conditions on the engine's queues).
    bool waitUntil(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + generousDeadline;
        std::unique_lock lock(_mutex);
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            _changed.wait_for(lock, std::chrono::milliseconds(1));
        }
        return true;
    }

    int heldCreations() const { return _held; }
    int attempts() const { return _attempts; }
    int created() const { return static_cast<int>(_made.size()); }
    int destroyed() const { return _destroyed; }
    int live() const { return static_cast<int>(_live.size()); }
    int unknownDestroys() const { return _unknownDestroys; }
    int lateDestroys() const { return _lateDestroys; }
    /// Every setup made, in order.
    std::vector<brellin::BiquadCascadeSetup*> made() const {
        std::lock_guard lock(_mutex);
        return _made;
    }
    std::vector<std::thread::id> destroyers() const {
        std::lock_guard lock(_mutex);
        return _destroyers;
    }

private:
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    Mode _mode;
    int _permits = 0;
    int _held = 0;
    int _attempts = 0;
    int _destroyed = 0;
    int _unknownDestroys = 0;
    int _lateDestroys = 0;
    bool _engineGone = false;
    std::set<brellin::BiquadCascadeSetup*> _live;
    std::vector<brellin::BiquadCascadeSetup*> _made;
    std::vector<std::thread::id> _destroyers;
};

/// Waits, with the generous deadline, until `condition` holds: for states the
/// setup thread reaches in its own time (a setup waiting in its queue).
inline bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + generousDeadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

/// Threads of this process, as /proc/self/task lists them.
inline int threadCount() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

}  // namespace fuzzmoor::test
