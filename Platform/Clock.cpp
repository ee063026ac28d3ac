/*
 * Reads the steady clock and builds timed waits from a count of wake-ups. waitUntil() notes the
 * count under the inner mutex before it drops the caller's lock, and wake() raises it under the
 * same mutex before notifying, so the waiter's loop ends even if the notification came before it
 * slept. The blocking itself goes through the clock's block(), so each kind of clock decides how a
 * deadline is reached.
 */
#include "Platform/Clock.h"

#include "Platform/Precondition.h"

namespace platform {

Nanoseconds SystemClock::now() const {
    return std::chrono::duration_cast<Nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

std::shared_ptr<SystemClock> SystemClock::shared() {
    static const auto instance = std::make_shared<SystemClock>();
    return instance;
}

void SystemClock::block(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Nanoseconds deadline) {
    if (deadline == Nanoseconds::max()) {
        cv.wait(lock);
        return;
    }
    cv.wait_until(lock, std::chrono::steady_clock::time_point(
                            std::chrono::duration_cast<std::chrono::steady_clock::duration>(deadline)));
}

ClockCondition::ClockCondition(std::shared_ptr<MonotonicClock> clock) : _clock(std::move(clock)) {
    precondition(_clock != nullptr, "a clock condition needs a clock");
    _clock->attach(*this);
}

ClockCondition::~ClockCondition() {
    _clock->detach(*this);
}

void ClockCondition::notifyAll() {
    wake();
}

void ClockCondition::wake() {
    {
        std::lock_guard guard(_mutex);
        ++_epoch;
        _clock->waking(_changed);
    }
    _changed.notify_all();
}

void ClockCondition::waitUntil(std::unique_lock<std::mutex>& lock, Nanoseconds deadline) {
    precondition(lock.owns_lock(), "waiting on a clock condition needs the lock held");
    std::unique_lock inner(_mutex);
    const auto seen = _epoch;
    lock.unlock();
    // The count is read before the time: a clock that moves after the time
    // was read bumps the count after it was remembered.
    while (_epoch == seen && _clock->now() < deadline)
        _clock->block(_changed, inner, deadline);
    // The inner mutex goes first: holding it while waiting for the caller's lock would deadlock
    // with a thread that calls notifyAll() with that lock held.
    inner.unlock();
    lock.lock();
}

void sleepUntil(const std::shared_ptr<MonotonicClock>& clock, Nanoseconds deadline) {
    ClockCondition condition(clock);
    std::mutex mutex;
    std::unique_lock lock(mutex);
    condition.waitUntil(lock, deadline, [&] { return clock->now() >= deadline; });
}

}  // namespace platform
