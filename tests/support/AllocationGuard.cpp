#include "tests/support/AllocationGuard.h"

#include "tests/support/AllocationGuardHooks.h"

#include <gtest/gtest.h>

namespace fuzzmoor::test {

AllocationGuard::AllocationGuard() : _previous(hooks::tGuarded) {
    reset();
    hooks::tGuarded = true;
}

AllocationGuard::~AllocationGuard() {
    hooks::tGuarded = _previous;
    if (_dismissed) return;
    const auto c = counts();
    if (c.allocations != 0 || c.frees != 0) {
        ADD_FAILURE() << "guarded threads allocated " << c.allocations << " time(s) and freed "
                      << c.frees << " time(s)";
    }
}

AllocationCounts AllocationGuard::counts() {
    return {hooks::gAllocations.load(std::memory_order_relaxed),
            hooks::gFrees.load(std::memory_order_relaxed)};
}

void AllocationGuard::reset() {
    hooks::gAllocations.store(0, std::memory_order_relaxed);
    hooks::gFrees.store(0, std::memory_order_relaxed);
}

void AllocationGuard::markThisThread(bool guarded) noexcept { hooks::tGuarded = guarded; }
bool AllocationGuard::isThisThreadMarked() noexcept { return hooks::tGuarded; }

AllocationGuard::ThreadScope::ThreadScope() noexcept : _previous(hooks::tGuarded) { hooks::tGuarded = true; }
AllocationGuard::ThreadScope::~ThreadScope() { hooks::tGuarded = _previous; }

AllocationGuard::Pause::Pause() noexcept : _previous(hooks::tGuarded) { hooks::tGuarded = false; }
AllocationGuard::Pause::~Pause() { hooks::tGuarded = _previous; }

}  // namespace fuzzmoor::test
