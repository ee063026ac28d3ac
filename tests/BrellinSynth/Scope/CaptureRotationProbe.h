#pragma once
// Holds captures of a CaptureRotation the way a reader stalled in the middle
// of a copy would. CaptureRotation befriends it by this name, so it stays in
// brellin.
#include "BrellinSynth/Scope/CaptureRotation.h"

namespace brellin {

struct CaptureRotationProbe {
    static void hold(const CaptureRotation& rotation, int capture) {
        rotation._readers[static_cast<std::size_t>(capture)].fetch_add(1);
    }
    static void release(const CaptureRotation& rotation, int capture) {
        rotation._readers[static_cast<std::size_t>(capture)].fetch_sub(1);
    }
    static int front(const CaptureRotation& rotation) { return rotation._front.load(); }
};

}  // namespace brellin
