#pragma once
// Monotonic time as an injectable object. Everything that waits or stamps time
// takes one, so tests run on virtual time (`ManualClock`) and never sleep to be
// correct. A wait against a clock goes through a `ClockCondition`, which a
// manual clock wakes whenever it moves.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace platform {

using Nanoseconds = std::chrono::nanoseconds;

class ClockCondition;

class MonotonicClock {
public:
    virtual ~MonotonicClock() = default;

    /// Time since an arbitrary origin; never goes back.
    virtual Nanoseconds now() const = 0;

protected:
    friend class ClockCondition;

    // A clock that moves by itself needs to know nobody; a manual clock keeps
    // the conditions built on it so that moving it wakes their waiters.
    virtual void attach(ClockCondition&) {}
    virtual void detach(ClockCondition&) {}

    /// One blocking step on `cv` (with `lock` held on entry and exit): returns
    /// when notified, when `deadline` may have passed on this clock, or spuriously.
    /// `Nanoseconds::max()` means no deadline.
    virtual void block(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                       Nanoseconds deadline) = 0;
    /// Everything blocked on `cv` is about to be woken (called with the lock
    /// the waiters block under held, just before they are notified).
    virtual void waking(std::condition_variable&) {}
};

/// The process's steady clock.
class SystemClock final : public MonotonicClock {
public:
    Nanoseconds now() const override;
    /// One instance serves everybody.
    static std::shared_ptr<SystemClock> shared();

protected:
    void block(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
               Nanoseconds deadline) override;
};

/// A condition variable whose timed waits run on a given clock. Used like
/// `std::condition_variable` with a `std::mutex` guarding the waited-on state:
/// change the state (under the mutex or not), then `notifyAll()`.
class ClockCondition {
public:
    explicit ClockCondition(std::shared_ptr<MonotonicClock> clock);
    ~ClockCondition();
    ClockCondition(const ClockCondition&) = delete;
    ClockCondition& operator=(const ClockCondition&) = delete;

    const std::shared_ptr<MonotonicClock>& clock() const { return _clock; }

    void notifyAll();

    /// Releases `lock` and waits until notified or until `deadline` passes on
    /// the clock; may also return spuriously. `lock` is held again on return.
    void waitUntil(std::unique_lock<std::mutex>& lock, Nanoseconds deadline);
    void wait(std::unique_lock<std::mutex>& lock) { waitUntil(lock, Nanoseconds::max()); }

    /// Waits until `ready()` holds or the deadline passes; returns `ready()`.
    template <typename Predicate>
    bool waitUntil(std::unique_lock<std::mutex>& lock, Nanoseconds deadline, Predicate ready) {
        while (!ready()) {
            if (_clock->now() >= deadline)
                return ready();
            waitUntil(lock, deadline);
        }
        return true;
    }
    template <typename Predicate>
    bool waitFor(std::unique_lock<std::mutex>& lock, Nanoseconds timeout, Predicate ready) {
        return waitUntil(lock, _clock->now() + timeout, std::move(ready));
    }
    template <typename Predicate>
    void wait(std::unique_lock<std::mutex>& lock, Predicate ready) {
        while (!ready())
            wait(lock);
    }

private:
    friend class ManualClock;
    void wake();

    std::shared_ptr<MonotonicClock> _clock;
    // An event count: a waiter remembers the count it saw while still holding
    // the caller's lock, so a notification between its check and its sleep is
    // never lost.
    std::mutex _mutex;
    std::condition_variable _changed;
    std::uint64_t _epoch = 0;
};

/// Blocks the calling thread until `deadline` on `clock`.
void sleepUntil(const std::shared_ptr<MonotonicClock>& clock, Nanoseconds deadline);

}  // namespace platform
