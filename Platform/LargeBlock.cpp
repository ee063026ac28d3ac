#include "Platform/LargeBlock.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>

namespace platform {

namespace {
std::size_t placement(std::size_t bytes, std::size_t alignment) {
    return bytes >= hugeBlockBytes ? std::max(alignment, hugeBlockBytes) : alignment;
}
}  // namespace

void* allocateBlock(std::size_t bytes, std::size_t alignment) {
    const std::size_t align = placement(bytes, alignment);
    void* block = align > __STDCPP_DEFAULT_NEW_ALIGNMENT__ ? ::operator new(bytes, std::align_val_t{align})
                                                           : ::operator new(bytes);
    // Only advice: where the kernel keeps huge pages off, the block simply
    // fills with small pages as before.
    if (bytes >= hugeBlockBytes) ::madvise(block, bytes - bytes % hugeBlockBytes, MADV_HUGEPAGE);
    return block;
}

void freeBlock(void* block, std::size_t bytes, std::size_t alignment) noexcept {
    if (block == nullptr) return;
    const std::size_t align = placement(bytes, alignment);
    if (align > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
        ::operator delete(block, bytes, std::align_val_t{align});
    else
        ::operator delete(block, bytes);
}

}  // namespace platform
