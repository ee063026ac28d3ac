#pragma once
// Shared between the operator new/delete replacement and the guard that reads it.
#include <atomic>
#include <cstdint>

namespace fuzzmoor::test::hooks {
extern thread_local bool tGuarded;
extern std::atomic<std::uint64_t> gAllocations;
extern std::atomic<std::uint64_t> gFrees;
}  // namespace fuzzmoor::test::hooks
