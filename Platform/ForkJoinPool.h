#pragma once
// Runs the branches of a parallel group side by side: `run(n, task)` calls
// task(i) once for every i in [0, n) on the calling thread and the pool's
// workers together, and returns when all have finished. Nothing is allocated
// or freed per run, so the render thread may call it.
//
// Nesting: a task may call `run` again (on this pool or another). The inner
// call becomes a job of its own that the calling thread works on at once and
// that idle workers join, so it completes even when every worker is busy
// with the outer job: the caller never waits for an index nobody has taken.
// When all job slots are taken, a run executes serially on its caller.
//
// Tasks must not throw: an exception escaping a task terminates the program.
#include "Platform/RealtimeThread.h"

#include <concepts>
#include <cstddef>
#include <memory>
#include <type_traits>

namespace platform {

class ForkJoinPool {
public:
    /// Starts `workerCount` workers (0 is allowed: every run is then serial on
    /// its caller). Each asks for real-time priority at `realtimePriority`.
    explicit ForkJoinPool(std::size_t workerCount, int realtimePriority = defaultRealtimePriority);
    /// Joins the workers. No run may be in progress.
    ~ForkJoinPool();
    ForkJoinPool(const ForkJoinPool&) = delete;
    ForkJoinPool& operator=(const ForkJoinPool&) = delete;

    std::size_t workerCount() const noexcept;
    /// How many workers were granted real-time priority.
    std::size_t realtimeWorkerCount() const noexcept;

    /// Calls task(i) once for each i in [0, count). The caller always runs
    /// index 0 itself; count == 1 never leaves the calling thread.
    template <typename Task>
        requires std::invocable<Task&, std::size_t>
    void run(std::size_t count, Task&& task) {
        using Callable = std::remove_reference_t<Task>;
        if (count == 0) return;
        if (count == 1) {
            task(std::size_t{0});
            return;
        }
        runErased(count, &invokeTask<Callable>, const_cast<void*>(static_cast<const void*>(std::addressof(task))));
    }

    using TaskFunction = void (*)(void* context, std::size_t index) noexcept;
    /// The type-erased form `run` forwards to.
    void runErased(std::size_t count, TaskFunction function, void* context) noexcept;

private:
    template <typename Callable>
    static void invokeTask(void* context, std::size_t index) noexcept {
        (*static_cast<Callable*>(context))(index);
    }

    void stopWorkers() noexcept;

    struct State;
    std::unique_ptr<State> _state;
};

}  // namespace platform
