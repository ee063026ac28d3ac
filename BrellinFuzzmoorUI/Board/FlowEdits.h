#pragma once
// The one way the flow editor changes a board: find the board by index, run
// the coordinator's edit inside the undo history when there is one, and turn
// a refused edit into one log line and a false result. Nothing is retried or
// shown; the board stays as the coordinator leaves it after a failure.
#include "BrellinFuzzmoor/Pedals/PedalLane.h"

#include <functional>
#include <memory>
#include <string>

namespace fuzzmoor {
class Fuzzmoor;
class PedalBoard;
class UndoCoordinator;
}  // namespace fuzzmoor

namespace fuzzmoor::ui {

/// Which board of which rig an edit is for, and the history that records it (none: unrecorded).
struct FlowTarget {
    std::shared_ptr<Fuzzmoor> fuzzmoor;
    int boardIndex = 0;
    UndoCoordinator* undo = nullptr;
};

using FlowEdit = std::function<void(Fuzzmoor&, const std::shared_ptr<PedalBoard>&)>;

/// False when the board index is outside the rig's boards (nothing runs, nothing is logged)
/// or the edit threw (`logPrefix` and the error's text logged as one line).
bool runFlowEdit(const FlowTarget& target, const std::string& label, const std::string& logPrefix,
                 const FlowEdit& edit);

/// A pedal card's remove button.
bool removeFlowPedal(const FlowTarget& target, PedalLane lane, int index);
/// A section header's or a merge point's remove button; the section's lane pedals go with it.
bool removeFlowSection(const FlowTarget& target, int segmentIndex);

/// Whether a stereo unzip follows segment `segmentIndex`; false without a board there.
bool flowSplitState(const FlowTarget& target, int segmentIndex);
/// The split picker's choice: "Split L/R" or "Merge L/R" only when `split`
/// differs from the state read again now. True when nothing needed doing or the edit ran.
bool chooseFlowSplit(const FlowTarget& target, int segmentIndex, bool split);

}  // namespace fuzzmoor::ui
