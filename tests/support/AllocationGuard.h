#pragma once
// Fails the current test when a guarded thread allocates or frees.
//
//   AllocationGuard guard;                 // guards this thread from here on
//   std::thread t([&]{ AllocationGuard::ThreadScope s; ...; });  // and that one
//   ...                                    // the check runs when `guard` ends
//
// Only threads that carry the mark are counted; everything else allocates freely.
#include <cstdint>

namespace fuzzmoor::test {

struct AllocationCounts {
    std::uint64_t allocations = 0;
    std::uint64_t frees = 0;
};

class AllocationGuard {
public:
    /// Resets the counters and marks the calling thread.
    AllocationGuard();
    /// Unmarks the thread and adds a test failure if anything was counted.
    ~AllocationGuard();
    AllocationGuard(const AllocationGuard&) = delete;
    AllocationGuard& operator=(const AllocationGuard&) = delete;

    /// What guarded threads did since construction or the last reset().
    static AllocationCounts counts();
    static void reset();
    /// Leaves the verdict to the caller (for self-tests that expect a hit).
    void dismiss() { _dismissed = true; }

    static void markThisThread(bool guarded) noexcept;
    static bool isThisThreadMarked() noexcept;

    /// Marks the calling thread for a scope (a worker, a render thread).
    class ThreadScope {
    public:
        ThreadScope() noexcept;
        ~ThreadScope();
        ThreadScope(const ThreadScope&) = delete;
        ThreadScope& operator=(const ThreadScope&) = delete;

    private:
        bool _previous;
    };

    /// Lifts the mark for a scope on a guarded thread (a test's own bookkeeping).
    class Pause {
    public:
        Pause() noexcept;
        ~Pause();
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;

    private:
        bool _previous;
    };

private:
    bool _previous;
    bool _dismissed = false;
};

}  // namespace fuzzmoor::test
