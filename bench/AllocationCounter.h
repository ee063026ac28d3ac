#pragma once
// Counts operator new on the threads that ask for it, while they ask: the
// timed part of a benchmark whose subject must not allocate.
//
//   brellin::bench::countAllocationsHere(true);  ... timed ...  countAllocationsHere(false);
//   state.counters["allocations"] = double(brellin::bench::allocationCount());
//
// It also follows the heap's size on every thread while asked to, for a
// subject whose peak memory is the question:
//
//   brellin::bench::startHeapWatch();  ... work ...  brellin::bench::stopHeapWatch();
//   state.counters["peak"] = double(brellin::bench::heapPeakBytes());
//
// It replaces the global operator new and delete, so a program includes it in
// exactly one file (every benchmark program is one file). They are kept out of
// line: inlined into the file's own code, GCC would take the malloc inside
// for the allocation and warn that operator delete frees a pointer that
// operator new returned.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace brellin::bench {

inline thread_local bool tCountingAllocations = false;
inline std::atomic<std::uint64_t> gAllocationCount{0};

inline void countAllocationsHere(bool counting) noexcept { tCountingAllocations = counting; }
inline std::uint64_t allocationCount() noexcept { return gAllocationCount.load(std::memory_order_relaxed); }

// Bytes live since the watch started (blocks freed that were made before it
// count against it) and their highest value.
inline std::atomic<bool> gWatchingHeap{false};
inline std::atomic<std::int64_t> gHeapLiveBytes{0};
inline std::atomic<std::int64_t> gHeapPeakBytes{0};

inline void startHeapWatch() noexcept {
    gHeapLiveBytes.store(0);
    gHeapPeakBytes.store(0);
    gWatchingHeap.store(true);
}
inline void stopHeapWatch() noexcept { gWatchingHeap.store(false); }
inline std::int64_t heapPeakBytes() noexcept { return gHeapPeakBytes.load(); }

inline void heapGrew(void* p) noexcept {
    if (!gWatchingHeap.load(std::memory_order_relaxed)) return;
    const auto live = gHeapLiveBytes.fetch_add(std::int64_t(malloc_usable_size(p))) + std::int64_t(malloc_usable_size(p));
    std::int64_t peak = gHeapPeakBytes.load(std::memory_order_relaxed);
    while (live > peak && !gHeapPeakBytes.compare_exchange_weak(peak, live)) {
    }
}
inline void heapShrank(void* p) noexcept {
    if (p != nullptr && gWatchingHeap.load(std::memory_order_relaxed))
        gHeapLiveBytes.fetch_sub(std::int64_t(malloc_usable_size(p)));
}

}  // namespace brellin::bench

[[gnu::noinline]] void* operator new(std::size_t size) {
    if (brellin::bench::tCountingAllocations)
        brellin::bench::gAllocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) {
        brellin::bench::heapGrew(p);
        return p;
    }
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
    brellin::bench::heapShrank(p);
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
    brellin::bench::heapShrank(p);
    std::free(p);
}
[[gnu::noinline]] void* operator new[](std::size_t size) { return operator new(size); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { operator delete(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
