#pragma once
// Runs a render with the stepping driver's render thread under the allocation
// guard: the current test fails if that thread allocates, frees, locks or
// waits while `render` steps it. The calling thread stays free to (it records
// what the render wrote).
//
//   const auto heard = guardedRender(driver, [&] { return rig.render(1000, {out}); });
#include "tests/support/AllocationGuard.h"
#include "tests/support/SteppingDriver.h"

#include <utility>

namespace fuzzmoor::test {

template <class Render>
auto guardedRender(SteppingDriver& driver, Render&& render) {
    struct Unguard {
        SteppingDriver& driver;
        ~Unguard() { driver.setGuardRenderThread(false); }
    } unguard{driver};
    driver.setGuardRenderThread(true);
    AllocationGuard guard;
    AllocationGuard::Pause self;
    return std::forward<Render>(render)();
}

}  // namespace fuzzmoor::test
