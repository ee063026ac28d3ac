#pragma once
// The one main thread. Work posted from any thread waits in a FIFO until the
// main thread pumps: the Qt event loop in the application (told through the
// wake handler), the test itself in tests. One executor is installed for the
// process; the thread that installs it becomes the main thread. Until the
// application installs one, a default executor on the system clock serves,
// owned by the thread that started the process.
#include "Platform/Clock.h"
#include "Platform/TimerHandle.h"

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

namespace platform {

class MainExecutor {
public:
    explicit MainExecutor(std::shared_ptr<MonotonicClock> clock = SystemClock::shared());
    MainExecutor(const MainExecutor&) = delete;
    MainExecutor& operator=(const MainExecutor&) = delete;

    /// Makes `executor` the process's main executor and the calling thread its
    /// main thread; returns the one it replaces. Done at start (and per test),
    /// while no other thread is using the current one.
    static std::shared_ptr<MainExecutor> install(std::shared_ptr<MainExecutor> executor);
    static MainExecutor& current();
    static std::shared_ptr<MainExecutor> currentShared();

    bool isMainThread() const { return std::this_thread::get_id() == _mainThread.load(); }
    const std::shared_ptr<MonotonicClock>& clock() const { return _clock; }

    /// Queues `work` for the main thread (FIFO); callable from any thread.
    void post(std::function<void()> work);
    /// Runs `work` on the main thread once `delay` has passed on the clock.
    TimerHandle postAfter(Nanoseconds delay, std::function<void()> work);
    /// Runs `handler` `firstDelay` from now and then every `period`; a pump
    /// after several missed periods fires it once.
    TimerHandle scheduleRepeating(Nanoseconds firstDelay, Nanoseconds period, std::function<void()> handler);

    /// Runs `work` on the main thread and returns its value or rethrows its
    /// exception. On the main thread it runs at once; elsewhere the caller
    /// waits until the main thread pumps it.
    template <typename Work>
    std::invoke_result_t<std::decay_t<Work>&> sync(Work&& work) {
        using Result = std::invoke_result_t<std::decay_t<Work>&>;
        if (isMainThread()) {
            std::decay_t<Work> local(std::forward<Work>(work));
            return local();
        }
        auto task = std::make_shared<std::packaged_task<Result()>>(std::forward<Work>(work));
        auto result = task->get_future();
        post([task] { (*task)(); });
        return result.get();  // std::future_error (broken promise) if the executor dies first
    }

    /// Main thread only. Runs the work that was queued when the pump began, in
    /// FIFO order, then the timers due at the clock's time when the pump began,
    /// in deadline order. Work posted and timers made during the pump wait for
    /// the next pump, so a pump always ends. Returns how many items and timer
    /// firings ran. An exception thrown by an item leaves the pump; whatever it
    /// did not reach stays queued.
    std::size_t pump();

    /// Called (on the posting thread) whenever work is posted or a timer made,
    /// so that an event loop can schedule a pump. Returns the handler it
    /// replaces, for a loop that hands back to the one before it. A handler
    /// may still be called once just after it was replaced.
    std::function<void()> setWakeHandler(std::function<void()> handler);
    /// When the earliest timer falls due, for an event loop arming its own timer.
    std::optional<Nanoseconds> nextTimerDeadline() const;
    /// Items posted and not yet run.
    std::size_t pendingCount() const;

private:
    TimerHandle addTimer(Nanoseconds delay, Nanoseconds period, std::function<void()> handler);
    void wake() const;

    std::shared_ptr<MonotonicClock> _clock;
    std::shared_ptr<detail::TimerSchedule> _schedule;  // its mutex guards the fields below too
    std::deque<std::function<void()>> _items;
    std::shared_ptr<const std::function<void()>> _wakeHandler;
    std::atomic<std::thread::id> _mainThread;
};

/// Whether the caller is the current main executor's main thread.
inline bool isMainThread() {
    return MainExecutor::current().isMainThread();
}

}  // namespace platform
