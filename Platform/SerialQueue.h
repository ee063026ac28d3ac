#pragma once
// A named worker thread that runs work items and timers one at a time, in
// order, never overlapping. Timers run on the queue's clock; with a manual
// clock, advancing it and then calling `sync` has fired exactly the timers
// that fell due in between.
#include "Platform/Clock.h"
#include "Platform/TimerHandle.h"

#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

namespace platform {

class SerialQueue {
public:
    /// Starts the worker, named `name` cut to the 15 characters a Linux thread
    /// name holds. Workers run at normal priority.
    explicit SerialQueue(std::string name, std::shared_ptr<MonotonicClock> clock = SystemClock::shared());
    /// Runs the items already queued, stops every timer (none fires afterwards)
    /// and joins the worker. Items queued from then on are dropped. Destroyed
    /// from its own worker (the last owner let go inside an item), the worker
    /// finishes the same way on its own after the current item.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& name() const { return _state->name; }
    const std::shared_ptr<MonotonicClock>& clock() const { return _state->clock; }
    /// Whether the caller is this queue's worker.
    bool isCurrent() const { return std::this_thread::get_id() == _state->workerId; }

    /// Queues `work`. An item that throws ends the process, as any uncaught
    /// exception on a thread does; `sync` hands its exception back instead.
    void async(std::function<void()> work);

    /// Runs `work` on the worker after everything queued before it and returns
    /// its value or rethrows its exception. Never call it from the worker itself.
    template <typename Work>
    std::invoke_result_t<std::decay_t<Work>&> sync(Work&& work) {
        using Result = std::invoke_result_t<std::decay_t<Work>&>;
        auto task = std::make_shared<std::packaged_task<Result()>>(std::forward<Work>(work));
        auto result = task->get_future();
        enqueueSync([task] { (*task)(); });
        return result.get();
    }

    /// Fires `handler` once, `delay` from now on the queue's clock.
    TimerHandle asyncAfter(Nanoseconds delay, std::function<void()> handler);
    /// Fires `handler` `firstDelay` from now and then every `period`. A clock
    /// step over several periods fires it once. `leeway` is accepted for the
    /// callers' sake and has no effect.
    TimerHandle scheduleRepeating(Nanoseconds firstDelay, Nanoseconds period, std::function<void()> handler,
                                  Nanoseconds leeway = Nanoseconds::zero());

private:
    // Owned jointly with the worker, which may outlive the queue object when
    // the queue is destroyed from inside one of its own items.
    struct State {
        State(std::string name, std::shared_ptr<MonotonicClock> clock);
        void run();

        const std::string name;
        const std::shared_ptr<MonotonicClock> clock;
        const std::shared_ptr<detail::TimerSchedule> schedule;  // its mutex guards the fields below too
        ClockCondition wake;
        std::deque<std::function<void()>> items;
        bool stopping = false;
        std::thread::id workerId;
    };

    void enqueueSync(std::function<void()> work);
    TimerHandle addTimer(Nanoseconds delay, Nanoseconds period, std::function<void()> handler);

    std::shared_ptr<State> _state;
    std::thread _worker;
};

}  // namespace platform
