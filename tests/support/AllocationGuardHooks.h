#pragma once
// Shared between the operator new/delete replacement and the guard that reads it.
#include <atomic>
#include <cstdint>

namespace fuzzmoor::test::hooks {
// constinit here as at the definition: readers then reach the flag directly,
// with no thread-local wrapper call (and no sanitizer check on its result).
extern constinit thread_local bool tGuarded;
extern std::atomic<std::uint64_t> gAllocations;
extern std::atomic<std::uint64_t> gFrees;
}  // namespace fuzzmoor::test::hooks
