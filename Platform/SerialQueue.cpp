#include "Platform/SerialQueue.h"

#include "Platform/Precondition.h"

#include <algorithm>
#include <optional>
#include <pthread.h>

namespace platform {

SerialQueue::State::State(std::string name_, std::shared_ptr<MonotonicClock> clock_)
    : name(std::move(name_)),
      clock(std::move(clock_)),
      schedule(std::make_shared<detail::TimerSchedule>()),
      wake(clock) {}

SerialQueue::SerialQueue(std::string name, std::shared_ptr<MonotonicClock> clock)
    : _state(std::make_shared<State>(std::move(name), std::move(clock))) {
    std::promise<void> started;
    auto startedFuture = started.get_future();
    _worker = std::thread([state = _state, &started] {
        // Linux keeps 15 characters of a thread name.
        pthread_setname_np(pthread_self(), state->name.substr(0, 15).c_str());
        state->workerId = std::this_thread::get_id();
        started.set_value();
        state->run();
    });
    startedFuture.wait();
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard guard(_state->schedule->mutex);
        _state->stopping = true;
    }
    _state->wake.notifyAll();
    if (isCurrent()) {
        _worker.detach();
        return;
    }
    _worker.join();
    std::vector<std::shared_ptr<detail::TimerEntry>> timers;  // handlers die here, unlocked
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard guard(_state->schedule->mutex);
        timers = _state->schedule->takeAll();
        dropped.swap(_state->items);
    }
}

void SerialQueue::async(std::function<void()> work) {
    precondition(static_cast<bool>(work), "a serial queue needs work to run");
    {
        std::lock_guard guard(_state->schedule->mutex);
        if (_state->stopping)
            return;  // dropped as the queue goes; destroyed here, outside the worker's lock
        _state->items.push_back(std::move(work));
    }
    _state->wake.notifyAll();
}

void SerialQueue::enqueueSync(std::function<void()> work) {
    precondition(!isCurrent(), "sync on a serial queue from its own worker would never return");
    async(std::move(work));
}

TimerHandle SerialQueue::asyncAfter(Nanoseconds delay, std::function<void()> handler) {
    return addTimer(delay, Nanoseconds::zero(), std::move(handler));
}

TimerHandle SerialQueue::scheduleRepeating(Nanoseconds firstDelay, Nanoseconds period,
                                           std::function<void()> handler, Nanoseconds) {
    precondition(period > Nanoseconds::zero(), "a repeating timer needs a positive period");
    return addTimer(firstDelay, period, std::move(handler));
}

TimerHandle SerialQueue::addTimer(Nanoseconds delay, Nanoseconds period, std::function<void()> handler) {
    TimerHandle handle;
    bool earliest = false;
    {
        std::lock_guard guard(_state->schedule->mutex);
        if (_state->stopping)
            return handle;
        const Nanoseconds deadline = _state->clock->now() + std::max(delay, Nanoseconds::zero());
        // The worker waits at most until the earliest deadline it knows, and
        // reads the schedule again when it wakes: only a new earliest timer
        // needs a wake (many processes start their watchers in one go).
        const std::optional<Nanoseconds> next = _state->schedule->nextDeadline();
        earliest = !next || deadline < *next;
        handle = _state->schedule->add(deadline, period, std::move(handler));
    }
    if (earliest) _state->wake.notifyAll();
    return handle;
}

void SerialQueue::State::run() {
    std::unique_lock lock(schedule->mutex);
    for (;;) {
        if (stopping && items.empty())
            break;
        // The time is read after the next item was queued, so every timer due
        // before that item was queued fires ahead of it.
        if (!stopping) {
            if (auto timer = schedule->takeDue(clock->now())) {
                lock.unlock();
                timer->handler();
                timer.reset();  // a cancelled timer's handler dies here, unlocked
                lock.lock();
                continue;
            }
        }
        if (!items.empty()) {
            auto work = std::move(items.front());
            items.pop_front();
            lock.unlock();
            work();
            work = nullptr;
            lock.lock();
            continue;
        }
        wake.waitUntil(lock, schedule->nextDeadline().value_or(Nanoseconds::max()));
    }
    // Only a queue destroyed from its own worker still has timers here.
    auto timers = schedule->takeAll();
    lock.unlock();
}

}  // namespace platform
