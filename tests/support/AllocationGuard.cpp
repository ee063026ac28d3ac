/*
 * Turns a per-thread mark and one common set of event counters into a test verdict. A guard zeroes
 * the counters and marks its thread; when it ends, it puts the earlier mark back and reports what
 * was counted. Since every guard uses the same counters, starting a second one wipes what the
 * first had seen.
 */
#include "tests/support/AllocationGuard.h"

#include "tests/support/AllocationGuardHooks.h"

#include <gtest/gtest.h>

#include <ostream>

namespace fuzzmoor::test {

std::ostream& operator<<(std::ostream& out, const AllocationCounts& c) {
    struct Kind {
        std::uint64_t count;
        const char* one;
        const char* many;
    };
    const Kind kinds[] = {
        {c.allocations, "allocation (operator new)", "allocations (operator new)"},
        {c.frees, "free (operator delete)", "frees (operator delete)"},
        {c.cAllocations, "C allocation (malloc family)", "C allocations (malloc family)"},
        {c.cFrees, "C free (free)", "C frees (free)"},
        {c.locks, "lock (mutex or read-write lock)", "locks (mutex or read-write lock)"},
        {c.waits, "wait (condition variable or semaphore)", "waits (condition variable or semaphore)"},
    };
    // Stays empty until a kind is printed, so skipped kinds leave no stray comma: one free and two
    // waits give "1 free (operator delete), 2 waits (condition variable or semaphore)".
    const char* separator = "";
    for (const Kind& k : kinds) {
        if (k.count == 0) continue;
        out << separator << k.count << ' ' << (k.count == 1 ? k.one : k.many);
        separator = ", ";
    }
    if (!c.any()) out << "nothing";
    return out;
}

AllocationGuard::AllocationGuard() : _previous(hooks::tGuarded) {
    reset();
    hooks::tGuarded = true;
}

AllocationGuard::~AllocationGuard() {
    // Restored rather than cleared, and even when dismissed, so a guard nested in a marked scope
    // leaves the thread marked.
    hooks::tGuarded = _previous;
    if (_dismissed) return;
    const auto c = counts();
    if (c.any()) ADD_FAILURE() << "guarded threads made " << c;
}

AllocationCounts AllocationGuard::counts() {
    // Relaxed loads order nothing between threads: join a worker before relying on its counts.
    const auto read = [](hooks::Event e) { return hooks::gEvents[e].load(std::memory_order_relaxed); };
    return {.allocations = read(hooks::newCall),
            .frees = read(hooks::deleteCall),
            .cAllocations = read(hooks::cAllocation),
            .cFrees = read(hooks::cFree),
            .locks = read(hooks::lockCall),
            .waits = read(hooks::waitCall)};
}

void AllocationGuard::reset() {
    for (auto& count : hooks::gEvents) count.store(0, std::memory_order_relaxed);
}

void AllocationGuard::markThisThread(bool guarded) noexcept { hooks::tGuarded = guarded; }
bool AllocationGuard::isThisThreadMarked() noexcept { return hooks::tGuarded; }

// Leaves the counters alone, so a worker's events add to those of the guard already running.
AllocationGuard::ThreadScope::ThreadScope() noexcept : _previous(hooks::tGuarded) { hooks::tGuarded = true; }
AllocationGuard::ThreadScope::~ThreadScope() { hooks::tGuarded = _previous; }

AllocationGuard::Pause::Pause() noexcept : _previous(hooks::tGuarded) { hooks::tGuarded = false; }
AllocationGuard::Pause::~Pause() { hooks::tGuarded = _previous; }

}  // namespace fuzzmoor::test
