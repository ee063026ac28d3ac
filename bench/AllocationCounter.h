#pragma once
// Counts operator new on the threads that ask for it, while they ask: the
// timed part of a benchmark whose subject must not allocate.
//
//   brellin::bench::countAllocationsHere(true);  ... timed ...  countAllocationsHere(false);
//   state.counters["allocations"] = double(brellin::bench::allocationCount());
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
#include <new>

namespace brellin::bench {

inline thread_local bool tCountingAllocations = false;
inline std::atomic<std::uint64_t> gAllocationCount{0};

inline void countAllocationsHere(bool counting) noexcept { tCountingAllocations = counting; }
inline std::uint64_t allocationCount() noexcept { return gAllocationCount.load(std::memory_order_relaxed); }

}  // namespace brellin::bench

[[gnu::noinline]] void* operator new(std::size_t size) {
    if (brellin::bench::tCountingAllocations)
        brellin::bench::gAllocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void* operator new[](std::size_t size) { return operator new(size); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
