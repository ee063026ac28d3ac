#pragma once
// Carries the rig's feed into a board while the rig plays the test loop: the
// same muted copy as a live input's pass-through, kept a type of its own so
// that the rig knows which kind of input each board is fed from.
#include "BrellinFuzzmoor/Board/MutablePassThrough.h"

namespace fuzzmoor {

class TestLoopTap final : public MutablePassThrough {
public:
    /// Main thread; inputMute starts at 0. The caller adds it to the engine.
    explicit TestLoopTap(Parameters parameters) : MutablePassThrough(parameters) {}
};

}  // namespace fuzzmoor
