#pragma once
// Fails the current test when a guarded thread does what an audio thread must
// not: allocate or free (operator new/delete or the C allocator), take a lock
// (mutex or read-write lock, try-locks included) or wait (condition variable
// or semaphore).
//
//   AllocationGuard guard;                 // guards this thread from here on
//   std::thread t([&]{ AllocationGuard::ThreadScope s; ...; });  // and that one
//   ...                                    // the check runs when `guard` ends
//
// Only threads that carry the mark are counted; everything else is free to.
#include <cstdint>
#include <iosfwd>

namespace fuzzmoor::test {

struct AllocationCounts {
    std::uint64_t allocations = 0;   // operator new, every form
    std::uint64_t frees = 0;         // operator delete, every form
    std::uint64_t cAllocations = 0;  // malloc, calloc, realloc, the aligned forms
    std::uint64_t cFrees = 0;        // free, and the old block of a realloc
    std::uint64_t locks = 0;         // mutex and read-write lock acquisitions
    std::uint64_t waits = 0;         // condition-variable and semaphore waits

    bool any() const noexcept { return allocations || frees || cAllocations || cFrees || locks || waits; }
    friend bool operator==(const AllocationCounts&, const AllocationCounts&) = default;
};

/// Names what was seen, e.g. "2 allocations (operator new), 1 lock (mutex or read-write lock)".
std::ostream& operator<<(std::ostream& out, const AllocationCounts& counts);

class AllocationGuard {
public:
    /// Resets the counters and marks the calling thread.
    AllocationGuard();
    /// Unmarks the thread and adds a test failure naming whatever was counted.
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
