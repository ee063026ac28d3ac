#pragma once
// One block of a stepping-driver engine under the audio-thread guard (the
// driver guards its render thread once setGuardRenderThread(true) is set),
// then the samples of outputs 0 and 1 appended.
#include "tests/support/AllocationGuard.h"
#include "tests/support/EngineTestRig.h"

#include <vector>

namespace fuzzmoor::test {

inline void stepGuardedAndRecord(EngineRig& rig, std::vector<float>& left, std::vector<float>& right) {
    {
        AllocationGuard guard;
        AllocationGuard::Pause self;
        rig.driver->step(1);
    }
    const auto l = rig.bus(0), r = rig.bus(1);
    left.insert(left.end(), l.begin(), l.end());
    right.insert(right.end(), r.begin(), r.end());
}

}  // namespace fuzzmoor::test
