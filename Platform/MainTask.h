#pragma once
// A coroutine body that runs on the main thread. `start` posts its first
// resume, so a body never runs inside the call that starts it; every later
// resume also arrives through the main executor. `mainSleepUntil` suspends the
// body on the executor's clock without holding the main thread; a cancel
// during such a sleep resumes the body at once, and the `co_await` throws
// `TaskCancelled`. A body's frame is destroyed on the main thread, never
// resumed after that; an exception other than `TaskCancelled` that leaves a
// body is logged, never passed on.
//
//   platform::MainTask body(int n) { co_await platform::mainSleepUntil(deadline); ... }
//   auto task = platform::MainTask::start(body, 3);
#include "Platform/Clock.h"

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace platform {

/// Thrown at a body's `co_await` once its task was cancelled.
class TaskCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "task cancelled"; }
};

namespace detail {
class MainTaskState;
}

class MainTask {
public:
    struct promise_type {
        detail::MainTaskState* state = nullptr;  // the state owns the frame

        MainTask get_return_object();
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept;
    };

    /// An empty task: done, nothing to cancel.
    MainTask() = default;

    /// Calls `body(args...)` (a coroutine returning `MainTask`) and posts its
    /// first resume to the current main executor. The callable is kept alive
    /// until the body's frame is gone, so a lambda's captures stay valid.
    template <typename Body, typename... Args>
    static MainTask start(Body body, Args... args) {
        auto keep = std::make_shared<Body>(std::move(body));
        MainTask task = std::invoke(*keep, std::move(args)...);
        task.launch(std::shared_ptr<void>(keep));
        return task;
    }

    /// Main thread only. A body not yet started never runs; a body sleeping
    /// is resumed through a posted job and its `co_await` throws
    /// `TaskCancelled`; a running body sees it at its next `co_await`.
    void cancel() const;
    bool isCancelled() const;
    /// Whether the body has ended (returned, thrown, or dropped unstarted).
    bool isDone() const;

private:
    friend struct promise_type;
    explicit MainTask(std::shared_ptr<detail::MainTaskState> state) : _state(std::move(state)) {}
    void launch(std::shared_ptr<void> keepAlive);

    std::shared_ptr<detail::MainTaskState> _state;
};

/// Suspends the calling `MainTask` body until `deadline` on the main
/// executor's clock. A deadline not in the future does not suspend;
/// `Nanoseconds::max()` suspends until the task is cancelled. Throws
/// `TaskCancelled` when the task was cancelled before or during the sleep.
class MainSleep {
public:
    explicit MainSleep(Nanoseconds deadline) : _deadline(deadline) {}
    /// Suspends until one posted job resumes it: a turn given back to the
    /// main thread without waiting on the clock.
    static MainSleep yield() {
        MainSleep sleep(Nanoseconds::min());
        sleep._yield = true;
        return sleep;
    }
    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<MainTask::promise_type> handle);
    void await_resume() const;

private:
    Nanoseconds _deadline;
    bool _yield = false;
    detail::MainTaskState* _state = nullptr;
};

inline MainSleep mainSleepUntil(Nanoseconds deadline) {
    return MainSleep(deadline);
}

}  // namespace platform
