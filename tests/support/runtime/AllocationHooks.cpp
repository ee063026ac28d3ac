// Replaces the global operator new/delete in every form so the allocation guard
// can count what guarded threads allocate and free. It lives in an object file
// every test executable links directly: as an unreferenced member of a static
// library the linker would be free to drop it. Everything forwards to
// malloc/free, which the sanitizers intercept, so the sanitizer build still
// checks the memory itself.
#include "tests/support/AllocationGuardHooks.h"

#include <cstdlib>
#include <new>

namespace fuzzmoor::test::hooks {
constinit thread_local bool tGuarded = false;
constinit std::atomic<std::uint64_t> gAllocations{0};
constinit std::atomic<std::uint64_t> gFrees{0};
}  // namespace fuzzmoor::test::hooks

namespace {
using namespace fuzzmoor::test::hooks;

inline void noteAllocation() noexcept {
    if (tGuarded) gAllocations.fetch_add(1, std::memory_order_relaxed);
}
inline void noteFree(void* p) noexcept {
    if (p && tGuarded) gFrees.fetch_add(1, std::memory_order_relaxed);
}

void* allocate(std::size_t size) noexcept {
    noteAllocation();
    return std::malloc(size ? size : 1);
}

void* allocateAligned(std::size_t size, std::align_val_t al) noexcept {
    noteAllocation();
    std::size_t alignment = static_cast<std::size_t>(al);
    if (alignment < sizeof(void*)) alignment = sizeof(void*);
    void* p = nullptr;
    if (::posix_memalign(&p, alignment, size ? size : 1) != 0) return nullptr;
    return p;
}

void release(void* p) noexcept {
    noteFree(p);
    std::free(p);
}

void* allocateOrThrow(std::size_t size) {
    for (;;) {
        if (void* p = allocate(size)) return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void* allocateAlignedOrThrow(std::size_t size, std::align_val_t al) {
    for (;;) {
        if (void* p = allocateAligned(size, al)) return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}
}  // namespace

void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t al) { return allocateAlignedOrThrow(size, al); }
void* operator new[](std::size_t size, std::align_val_t al) { return allocateAlignedOrThrow(size, al); }
void* operator new(std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
    return allocateAligned(size, al);
}
void* operator new[](std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
    return allocateAligned(size, al);
}

void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
