#pragma once
// Wakes a listener from the audio thread. `signal()` is one atomic increment,
// plus a futex wake only while a listener sleeps: it never allocates, locks or
// blocks. Signals coalesce: a wait returns how many arrived since the last
// one, however they were spread.
#include <atomic>
#include <chrono>
#include <cstdint>

namespace platform {

class WakeSignal {
public:
    WakeSignal() = default;
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    /// Safe on a real-time thread.
    void signal() noexcept;

    /// Blocks until at least one signal is pending, then takes them all.
    std::uint64_t wait() noexcept;
    /// As wait(), giving up after `timeout`: returns 0 when nothing arrived.
    std::uint64_t waitFor(std::chrono::nanoseconds timeout) noexcept;
    /// Takes whatever is pending without blocking (0 if nothing).
    std::uint64_t take() noexcept;

    /// Whether a listener is blocked (or about to block) in a wait.
    bool hasSleeper() const noexcept;
    /// Futex wakes signal() has issued so far (signals that found a sleeper),
    /// for tests and benchmarks that hold the signal to its cheap path.
    std::uint32_t wakeCount() const noexcept { return _wakeups.load(std::memory_order_relaxed); }

private:
    std::uint64_t waitUntilSignalled(const std::chrono::nanoseconds* timeout) noexcept;

    std::atomic<std::uint64_t> _pending{0};
    // The futex word: bumped by signal() only while someone sleeps, so a
    // sleeper's wait fails fast if a signal slipped in before it blocked.
    std::atomic<std::uint32_t> _wakeups{0};
    std::atomic<std::uint32_t> _sleepers{0};
};

}  // namespace platform
