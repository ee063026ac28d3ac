/*
 * Keeps the posted work and the timers that the main thread runs when it pumps. post and addTimer
 * store their entry under the schedule's mutex, release it and then call the wake handler; pump
 * takes one entry at a time under that mutex and runs it unlocked, so running work may itself post
 * or make timers. The installed executor is held twice: by an owning pointer behind a lock and by
 * a raw pointer that is read without one.
 */
#include "Platform/MainExecutor.h"

#include "Platform/Precondition.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace platform {
namespace {

// Static initialisation runs on the thread that starts the process.
const std::thread::id gProcessThread = std::this_thread::get_id();

std::mutex gInstallMutex;
std::shared_ptr<MainExecutor> gInstalled;   // keeps the current one alive
std::atomic<MainExecutor*> gCurrent{nullptr};  // read without the lock on every post

}  // namespace

MainExecutor::MainExecutor(std::shared_ptr<MonotonicClock> clock)
    : _clock(std::move(clock)), _schedule(std::make_shared<detail::TimerSchedule>()), _mainThread(gProcessThread) {
    precondition(_clock != nullptr, "the main executor needs a clock");
}

std::shared_ptr<MainExecutor> MainExecutor::install(std::shared_ptr<MainExecutor> executor) {
    precondition(executor != nullptr, "installing no main executor");
    // Set before the executor is published through gCurrent, so a thread that finds it there also
    // sees its new main thread.
    executor->_mainThread.store(std::this_thread::get_id());
    std::lock_guard guard(gInstallMutex);
    auto previous = std::move(gInstalled);
    gInstalled = std::move(executor);
    gCurrent.store(gInstalled.get());
    return previous;
}

MainExecutor& MainExecutor::current() {
    if (auto* executor = gCurrent.load()) [[likely]]
        return *executor;
    return *currentShared();
}

std::shared_ptr<MainExecutor> MainExecutor::currentShared() {
    std::lock_guard guard(gInstallMutex);
    // Checked again under the lock: two threads may both have read null in current(), and the
    // second must find the executor the first one made.
    if (!gInstalled) {
        gInstalled = std::make_shared<MainExecutor>();
        gCurrent.store(gInstalled.get());
    }
    return gInstalled;
}

void MainExecutor::post(std::function<void()> work) {
    precondition(static_cast<bool>(work), "posting no work to the main thread");
    {
        std::lock_guard guard(_schedule->mutex);
        _items.push_back(std::move(work));
    }
    wake();
}

TimerHandle MainExecutor::postAfter(Nanoseconds delay, std::function<void()> work) {
    return addTimer(delay, Nanoseconds::zero(), std::move(work));
}

TimerHandle MainExecutor::scheduleRepeating(Nanoseconds firstDelay, Nanoseconds period,
                                            std::function<void()> handler) {
    precondition(period > Nanoseconds::zero(), "a repeating timer needs a positive period");
    return addTimer(firstDelay, period, std::move(handler));
}

TimerHandle MainExecutor::addTimer(Nanoseconds delay, Nanoseconds period, std::function<void()> handler) {
    TimerHandle handle;
    {
        std::lock_guard guard(_schedule->mutex);
        // A negative delay counts as zero, so the timer is due at once. postAfter passes a zero
        // period, which scheduleRepeating refuses.
        handle = _schedule->add(_clock->now() + std::max(delay, Nanoseconds::zero()), period, std::move(handler));
    }
    wake();
    return handle;
}

std::size_t MainExecutor::pump() {
    precondition(isMainThread(), "the main executor is pumped on the main thread only");
    std::size_t queued;
    std::uint64_t timerLimit;
    Nanoseconds now;
    {
        std::lock_guard guard(_schedule->mutex);
        // These limits are what ends the pump. With 3 items queued, one that posts a fourth still
        // leaves the loop at ran = 3, and the fourth waits.
        queued = _items.size();
        timerLimit = _schedule->nextSequence();
        now = _clock->now();
    }
    std::size_t ran = 0;
    for (; ran < queued; ++ran) {
        std::function<void()> work;
        {
            std::lock_guard guard(_schedule->mutex);
            // An item may call pump itself and drain the queue, leaving fewer items than were
            // counted.
            if (_items.empty())
                break;
            // Taken off the queue before it runs, so an item that throws isn't run again by the
            // next pump.
            work = std::move(_items.front());
            _items.pop_front();
        }
        work();
    }
    for (;;) {
        std::shared_ptr<detail::TimerEntry> timer;
        {
            std::lock_guard guard(_schedule->mutex);
            timer = _schedule->takeDue(now, timerLimit);
        }
        if (!timer)
            break;
        timer->handler();
        ++ran;
    }
    return ran;
}

std::function<void()> MainExecutor::setWakeHandler(std::function<void()> handler) {
    auto shared = handler ? std::make_shared<const std::function<void()>>(std::move(handler)) : nullptr;
    std::shared_ptr<const std::function<void()>> previous;
    {
        std::lock_guard guard(_schedule->mutex);
        previous = std::exchange(_wakeHandler, std::move(shared));
    }
    return previous ? *previous : std::function<void()>{};
}

std::optional<Nanoseconds> MainExecutor::nextTimerDeadline() const {
    std::lock_guard guard(_schedule->mutex);
    return _schedule->nextDeadline();
}

std::size_t MainExecutor::pendingCount() const {
    std::lock_guard guard(_schedule->mutex);
    return _items.size();
}

void MainExecutor::wake() const {
    std::shared_ptr<const std::function<void()>> handler;
    {
        std::lock_guard guard(_schedule->mutex);
        handler = _wakeHandler;
    }
    // Called without the lock, since a handler may ask for nextTimerDeadline or pendingCount,
    // which take the same mutex. The copied pointer keeps a handler alive that is replaced during
    // the call.
    if (handler)
        (*handler)();
}

}  // namespace platform
