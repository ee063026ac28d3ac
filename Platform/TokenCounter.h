#pragma once
// Tokens that name registrations (handlers and the like), handed out from
// any thread: 1 first, then each one up. The counter never wraps: running
// out stops the program, as a broken contract does.
#include "Platform/Precondition.h"

#include <atomic>
#include <cstdint>

namespace platform {

/// Advances `last` (the last token handed out, 0 before the first) and
/// returns the new token. `exhausted` says whose tokens ran out.
inline std::uint64_t nextToken(std::atomic<std::uint64_t>& last, const char* exhausted) {
    std::uint64_t seen = last.load();
    std::uint64_t next = 0;
    do {
        precondition(seen != UINT64_MAX, exhausted);
        next = seen + 1;
    } while (!last.compare_exchange_weak(seen, next));
    return next;
}

}  // namespace platform
