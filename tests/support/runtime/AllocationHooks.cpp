// Replaces the global operator new/delete in every form, and watches the C
// allocator, so the allocation guard can count what guarded threads allocate
// and free. It lives in an object file every test executable links directly:
// as an unreferenced member of a static library the linker would be free to
// drop it.
//
// operator new/delete forward to malloc/free, which the C-level watch sees
// too; they lift the mark around that call, so a `new` is one event of its own
// kind and never also a C allocation.
//
// The C allocator is watched in one of two ways:
//  - plain builds define malloc and its family here: the executable's
//    definitions come first in symbol lookup, so libstdc++, libc's own
//    internal allocations and every library see them. They forward to glibc's
//    exported __libc_* entry points, which reach the same heap without looking
//    anything up (a dlsym from inside malloc would allocate);
//  - under AddressSanitizer, which owns malloc and checks every block, the
//    sanitizer's own allocation hooks count instead.
#include "tests/support/AllocationGuardHooks.h"

#include <cerrno>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#else
// g++ ships the runtime without its interface headers; this is the runtime's own declaration.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, std::size_t),
                                                         void (*freeHook)(const volatile void*));
#endif
#endif

namespace fuzzmoor::test::hooks {
constinit thread_local bool tGuarded = false;
constinit std::atomic<std::uint64_t> gEvents[eventKinds] = {};
}  // namespace fuzzmoor::test::hooks

namespace {
using namespace fuzzmoor::test::hooks;

void* allocate(std::size_t size) noexcept {
    note(newCall);
    Forwarding forwarding;
    return std::malloc(size ? size : 1);
}

void* allocateAligned(std::size_t size, std::align_val_t al) noexcept {
    note(newCall);
    Forwarding forwarding;
    std::size_t alignment = static_cast<std::size_t>(al);
    if (alignment < sizeof(void*)) alignment = sizeof(void*);
    void* p = nullptr;
    if (::posix_memalign(&p, alignment, size ? size : 1) != 0) return nullptr;
    return p;
}

void release(void* p) noexcept {
    if (!p) return;
    note(deleteCall);
    Forwarding forwarding;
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

#if defined(__SANITIZE_ADDRESS__)

namespace {
// The sanitizer calls these for every block it hands out or takes back: a
// realloc that moves is both, a free of null is neither.
void sawAllocation(const volatile void*, std::size_t) { note(cAllocation); }
void sawFree(const volatile void*) { note(cFree); }

[[maybe_unused]] const int installed = __sanitizer_install_malloc_and_free_hooks(&sawAllocation, &sawFree);
}  // namespace

#else

// glibc's own allocator under the names it exports for exactly this purpose.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void __libc_free(void* p);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);
}

namespace {
// A realloc is counted as what it does to the caller's blocks, which is what
// the sanitizer's hooks see too: a new block from nothing, a move (both), or
// a free when asked for zero bytes.
void* reallocate(void* p, std::size_t size) noexcept {
    if (p) note(cFree);
    if (!p || size) note(cAllocation);
    return __libc_realloc(p, size);
}
}  // namespace

extern "C" {

void* malloc(std::size_t size) noexcept {
    note(cAllocation);
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept {
    note(cAllocation);
    return __libc_calloc(count, size);
}

void* realloc(void* p, std::size_t size) noexcept { return reallocate(p, size); }

void* reallocarray(void* p, std::size_t count, std::size_t size) noexcept {
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    return reallocate(p, bytes);
}

void free(void* p) noexcept {
    if (p) note(cFree);
    __libc_free(p);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0 || alignment == 0) return EINVAL;
    note(cAllocation);
    void* p = __libc_memalign(alignment, size);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    note(cAllocation);
    return __libc_memalign(alignment, size);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
    note(cAllocation);
    return __libc_memalign(alignment, size);
}

void* valloc(std::size_t size) noexcept {
    note(cAllocation);
    return __libc_valloc(size);
}

void* pvalloc(std::size_t size) noexcept {
    note(cAllocation);
    return __libc_pvalloc(size);
}

}  // extern "C"

#endif
