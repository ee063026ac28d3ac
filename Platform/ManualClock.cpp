#include "Platform/ManualClock.h"

#include "Platform/Precondition.h"

#include <algorithm>

namespace platform {

void ManualClock::advance(Nanoseconds step) {
    precondition(step >= Nanoseconds::zero(), "a monotonic clock never moves back");
    std::lock_guard guard(_conditionsMutex);
    _now.fetch_add(step.count());
    for (auto* condition : _conditions)
        condition->wake();
}

void ManualClock::set(Nanoseconds time) {
    std::lock_guard guard(_conditionsMutex);
    precondition(time.count() >= _now.load(), "a monotonic clock never moves back");
    _now.store(time.count());
    for (auto* condition : _conditions)
        condition->wake();
}

void ManualClock::waitForSleepers(std::size_t count) {
    std::unique_lock lock(_sleepersMutex);
    _sleepersChanged.wait(lock, [&] { return _sleepers >= count; });
}

std::size_t ManualClock::sleeperCount() const {
    std::lock_guard guard(_sleepersMutex);
    return _sleepers;
}

void ManualClock::attach(ClockCondition& condition) {
    std::lock_guard guard(_conditionsMutex);
    _conditions.push_back(&condition);
}

void ManualClock::detach(ClockCondition& condition) {
    std::lock_guard guard(_conditionsMutex);
    _conditions.erase(std::remove(_conditions.begin(), _conditions.end(), &condition), _conditions.end());
}

void ManualClock::block(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Nanoseconds) {
    // Only a notification or a move of this clock can end the wait; both bump
    // the condition's count, which the caller re-checks.
    Sleeper self{&cv};
    {
        std::lock_guard guard(_sleepersMutex);
        self.next = _blocked;
        if (_blocked != nullptr)
            _blocked->previous = &self;
        _blocked = &self;
        ++_sleepers;
    }
    _sleepersChanged.notify_all();
    cv.wait(lock);
    std::lock_guard guard(_sleepersMutex);
    if (self.previous != nullptr)
        self.previous->next = self.next;
    else
        _blocked = self.next;
    if (self.next != nullptr)
        self.next->previous = self.previous;
    if (self.counted)
        --_sleepers;  // a spurious wake-up: nothing uncounted it
}

void ManualClock::waking(std::condition_variable& cv) {
    // Runs under the lock the sleepers block under, so every thread counted
    // on `cv` really is about to wake and none is counted twice.
    std::lock_guard guard(_sleepersMutex);
    for (Sleeper* sleeper = _blocked; sleeper != nullptr; sleeper = sleeper->next) {
        if (sleeper->cv == &cv && sleeper->counted) {
            sleeper->counted = false;
            --_sleepers;
        }
    }
}

}  // namespace platform
