#pragma once
// Carries a live input into a board: in front of every board while the rig
// plays from the audio interface (feed bus to head bus), and in a router from
// its live input channel to its own input bus. The rig mutes every board's
// input at once through inputMute.
#include "BrellinFuzzmoor/Board/MutablePassThrough.h"

namespace fuzzmoor {

class HardwareInputPassThrough final : public MutablePassThrough {
public:
    /// Main thread; inputMute starts at 0. The caller adds it to the engine.
    explicit HardwareInputPassThrough(Parameters parameters) : MutablePassThrough(parameters) {}
};

}  // namespace fuzzmoor
