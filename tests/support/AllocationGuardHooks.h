#pragma once
// Shared between the runtime hooks (operator new/delete, the C allocator,
// the pthread lock and wait entry points) and the guard that reads them.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace fuzzmoor::test::hooks {

/// What a guarded thread may be caught doing; each call is one event of one kind.
enum Event : std::size_t {
    newCall,      // operator new, every form
    deleteCall,   // operator delete of a non-null pointer, every form
    cAllocation,  // malloc, calloc, realloc, posix_memalign, aligned_alloc, memalign...
    cFree,        // free of a non-null pointer, or what realloc gives back
    lockCall,     // a mutex or read-write lock taken (try and timed forms included)
    waitCall,     // a condition-variable or semaphore wait
    eventKinds
};

// constinit: no thread-local initialisation wrapper, so the hooks may run at
// any point of a thread's life, inside the allocator included.
extern constinit thread_local bool tGuarded;
extern constinit std::atomic<std::uint64_t> gEvents[eventKinds];

inline void note(Event event) noexcept {
    if (tGuarded) gEvents[event].fetch_add(1, std::memory_order_relaxed);
}

/// Lifts the mark while a hook calls through to a layer that is itself hooked
/// (operator new to malloc), so one call is one event.
class Forwarding {
public:
    Forwarding() noexcept : _previous(tGuarded) { tGuarded = false; }
    ~Forwarding() { tGuarded = _previous; }
    Forwarding(const Forwarding&) = delete;
    Forwarding& operator=(const Forwarding&) = delete;

private:
    bool _previous;
};

}  // namespace fuzzmoor::test::hooks
