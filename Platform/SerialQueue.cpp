#include "Platform/SerialQueue.h"

#include "Platform/Precondition.h"

#include <algorithm>
#include <pthread.h>

namespace platform {

SerialQueue::SerialQueue(std::string name, std::shared_ptr<MonotonicClock> clock)
    : _name(std::move(name)),
      _clock(std::move(clock)),
      _schedule(std::make_shared<detail::TimerSchedule>()),
      _wake(_clock) {
    std::promise<void> started;
    auto startedFuture = started.get_future();
    _worker = std::thread([this, &started] {
        // Linux keeps 15 characters of a thread name.
        pthread_setname_np(pthread_self(), _name.substr(0, 15).c_str());
        {
            std::lock_guard guard(_schedule->mutex);
            _workerId = std::this_thread::get_id();
        }
        started.set_value();
        run();
    });
    startedFuture.wait();
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard guard(_schedule->mutex);
        _stopping = true;
    }
    _wake.notifyAll();
    _worker.join();
    std::vector<std::shared_ptr<detail::TimerEntry>> timers;
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard guard(_schedule->mutex);
        timers = _schedule->takeAll();
        dropped.swap(_items);
    }
}

void SerialQueue::async(std::function<void()> work) {
    precondition(static_cast<bool>(work), "a serial queue needs work to run");
    {
        std::lock_guard guard(_schedule->mutex);
        if (_stopping)
            return;  // dropped as the queue goes; destroyed here, outside the worker
        _items.push_back(std::move(work));
    }
    _wake.notifyAll();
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
    {
        std::lock_guard guard(_schedule->mutex);
        if (_stopping)
            return handle;
        handle = _schedule->add(_clock->now() + std::max(delay, Nanoseconds::zero()), period, std::move(handler));
    }
    _wake.notifyAll();
    return handle;
}

void SerialQueue::run() {
    std::unique_lock lock(_schedule->mutex);
    for (;;) {
        if (_stopping && _items.empty())
            return;
        // The time is read after the next item was queued, so every timer due
        // before that item was queued fires ahead of it.
        if (!_stopping) {
            if (auto timer = _schedule->takeDue(_clock->now())) {
                lock.unlock();
                timer->handler();
                timer.reset();  // a cancelled timer's handler dies here, unlocked
                lock.lock();
                continue;
            }
        }
        if (!_items.empty()) {
            auto work = std::move(_items.front());
            _items.pop_front();
            lock.unlock();
            work();
            work = nullptr;
            lock.lock();
            continue;
        }
        _wake.waitUntil(lock, _schedule->nextDeadline().value_or(Nanoseconds::max()));
    }
}

}  // namespace platform
