#pragma once
// The rebuild a window hands down to its pedal faces: given a pedal whose
// change needs a new graph (a rebuilding selector or switch, a new neural
// model), it rebuilds the board holding the pedal from that board's record
// as it stands, or, for a pedal of the pre- or post-board chain, the rig from
// that chain's records. Not an undo step. A failure is logged as
// "[Fuzzmoor] board rebuild after model change failed: " and the error's
// text, and answered false, the old board or rig kept. A pedal found nowhere
// needs nothing: true.
#include "BrellinFuzzmoorUI/ViewContext.h"

#include <memory>

namespace fuzzmoor {
class Fuzzmoor;
}

namespace fuzzmoor::ui {

/// Holds the coordinator weakly: once it is gone the action does nothing.
ViewContext::PedalRebuildAction makePedalRebuildAction(std::weak_ptr<Fuzzmoor> fuzzmoor);

}  // namespace fuzzmoor::ui
