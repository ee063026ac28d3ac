#pragma once
// Memory for long-lived arrays (recordings, sample buffers, delay lines).
// Blocks of 2 MiB and more start on a 2 MiB boundary and ask the kernel for
// huge pages: a 16 MB recording read from disk otherwise pays one page fault
// per 4 KiB, which costs more than the read itself.
#include <cstddef>

namespace platform {

/// Uninitialised memory of `bytes` (at least 1) aligned to `alignment` (a
/// power of two); throws std::bad_alloc. Free it with freeBlock and the same
/// bytes and alignment.
void* allocateBlock(std::size_t bytes, std::size_t alignment);
void freeBlock(void* block, std::size_t bytes, std::size_t alignment) noexcept;

/// The size from which blocks are placed for huge pages.
inline constexpr std::size_t hugeBlockBytes = std::size_t{2} << 20;

}  // namespace platform
