/*
 * Signals add up in one counter that a waiter empties in a single exchange. Both waits share one
 * loop: take what is pending, check the deadline, register as a sleeper, look again, then block on
 * the futex word. A wake carries no count itself; it only sends the waiter round the loop to take
 * again.
 */
#include "Platform/WakeSignal.h"

#include "Platform/Futex.h"

#include <cerrno>
#include <ctime>

namespace platform {
namespace {

// Splits into whole seconds and the rest: 1.5 s gives tv_sec 1 and tv_nsec 500000000. Negative
// durations become zero, keeping tv_nsec in range.
timespec toTimespec(std::chrono::nanoseconds duration) noexcept {
    if (duration.count() < 0) duration = std::chrono::nanoseconds(0);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
    timespec result{};
    result.tv_sec = static_cast<time_t>(seconds.count());
    result.tv_nsec = static_cast<long>((duration - seconds).count());
    return result;
}

}  // namespace

void WakeSignal::signal() noexcept {
    _pending.fetch_add(1, std::memory_order_seq_cst);
    // Pairs with the sleeper's increment-then-check in waitUntilSignalled:
    // either it sees the pending signal, or this sees it as a sleeper.
    if (_sleepers.load(std::memory_order_seq_cst) != 0) {
        _wakeups.fetch_add(1, std::memory_order_seq_cst);
        futexWake(_wakeups, 1);
    }
}

std::uint64_t WakeSignal::take() noexcept {
    if (_pending.load(std::memory_order_relaxed) == 0) return 0;
    return _pending.exchange(0, std::memory_order_acquire);
}

std::uint64_t WakeSignal::wait() noexcept { return waitUntilSignalled(nullptr); }

std::uint64_t WakeSignal::waitFor(std::chrono::nanoseconds timeout) noexcept {
    return waitUntilSignalled(&timeout);
}

std::uint64_t WakeSignal::waitUntilSignalled(const std::chrono::nanoseconds* timeout) noexcept {
    using Clock = std::chrono::steady_clock;
    const auto deadline = timeout ? Clock::now() + *timeout : Clock::time_point::max();
    for (;;) {
        // Taking before the deadline check lets a zero timeout still collect pending signals; an
        // early or spurious wake just loops, with the remaining time recomputed.
        if (const std::uint64_t taken = take(); taken != 0) return taken;

        timespec remaining{};
        if (timeout) {
            const auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero()) return 0;
            remaining = toTimespec(std::chrono::duration_cast<std::chrono::nanoseconds>(left));
        }

        // Must be read before the pending check below: a signal that bumps the word afterwards
        // makes it differ from this value, so the futex refuses to sleep.
        const std::uint32_t wakeups = _wakeups.load(std::memory_order_seq_cst);
        _sleepers.fetch_add(1, std::memory_order_seq_cst);
        if (_pending.load(std::memory_order_seq_cst) == 0) futexWait(_wakeups, wakeups, timeout ? &remaining : nullptr);
        _sleepers.fetch_sub(1, std::memory_order_seq_cst);
    }
}

bool WakeSignal::hasSleeper() const noexcept { return _sleepers.load(std::memory_order_seq_cst) != 0; }

}  // namespace platform
