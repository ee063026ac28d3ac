#pragma once
// A clock that moves only when told to. Moving it wakes every thread waiting
// on a condition built on it, so that timers and deadline waits re-check.
#include "Platform/Clock.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace platform {

class ManualClock final : public MonotonicClock {
public:
    explicit ManualClock(Nanoseconds start = Nanoseconds::zero()) : _now(start.count()) {}

    Nanoseconds now() const override { return Nanoseconds(_now.load()); }

    /// Moves the clock forward by `step` (never back) and wakes the waiters.
    void advance(Nanoseconds step);
    /// Moves the clock to `time`, which may not lie in the past.
    void set(Nanoseconds time);

    /// Blocks until at least `count` threads are blocked in a wait on a condition
    /// against this clock: the way a test knows a worker has gone to sleep.
    /// A thread stops counting the moment something wakes it (a move of the
    /// clock or a notification), not when it next gets to run, so after a move
    /// only a thread that has gone back to sleep since counts.
    void waitForSleepers(std::size_t count);
    std::size_t sleeperCount() const;

protected:
    void attach(ClockCondition& condition) override;
    void detach(ClockCondition& condition) override;
    void block(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Nanoseconds deadline) override;
    void waking(std::condition_variable& cv) override;

private:
    // One per blocked thread, on its own stack: blocking never allocates.
    struct Sleeper {
        std::condition_variable* cv;
        bool counted = true;
        Sleeper* previous = nullptr;
        Sleeper* next = nullptr;
    };

    std::atomic<std::int64_t> _now;
    std::mutex _conditionsMutex;  // guards _conditions and ordering of moves
    std::vector<ClockCondition*> _conditions;

    mutable std::mutex _sleepersMutex;
    std::condition_variable _sleepersChanged;
    std::size_t _sleepers = 0;  // the blocked threads nothing has woken yet
    Sleeper* _blocked = nullptr;
};

}  // namespace platform
