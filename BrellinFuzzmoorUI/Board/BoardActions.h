#pragma once
// What the board bar and the boards sheet do to the rig, the same from
// either: a lamp click in a play mode, a board's level, and the removal of
// boards by position as one undo step with the editing index kept in range.
#include "BrellinFuzzmoorUI/Board/BoardBarRules.h"
#include "Platform/Observation.h"

#include <functional>
#include <memory>
#include <vector>

namespace fuzzmoor {
class Fuzzmoor;
class PedalBoard;
class UndoCoordinator;
}  // namespace fuzzmoor

namespace fuzzmoor::ui {

/// The board at `index`, or null.
std::shared_ptr<PedalBoard> boardAt(const Fuzzmoor& fuzzmoor, int index);

/// The lamp of the board at `index`: a solo, or its audible state flipped, over the clamped crossfade.
void clickBoardLamp(Fuzzmoor& fuzzmoor, int index, PlayMode mode, double crossfadeSeconds);

/// The board's output level (its master gain), when it has one.
void setBoardLevel(const Fuzzmoor& fuzzmoor, int index, double level);

/// Removes the boards at `positions` (highest first, each read afresh, those
/// past the end skipped) as one step "Remove Board" of `undo` (none: unrecorded),
/// then keeps `editing` in range.
void removeBoards(Fuzzmoor& fuzzmoor, UndoCoordinator* undo, const std::vector<int>& positions,
                  platform::ObservableProperty<int>& editing);

/// What completes a new board: the coordinator's finalizeBoard, unless a test
/// stands in a failing one.
using BoardAttach = std::function<void(Fuzzmoor&, const std::shared_ptr<PedalBoard>&)>;

/// Adds an empty board with its output stage as one step "Add Board" of
/// `undo` (none: unrecorded). A board that could not be completed is removed
/// again, so a failure leaves the rig as it was; the error is rethrown.
void addFinalisedBoard(Fuzzmoor& fuzzmoor, UndoCoordinator* undo, const BoardAttach& attach = {});

/// Sets `editing` to keptEditingIndex of the rig's board count.
void keepEditingIndex(const Fuzzmoor& fuzzmoor, platform::ObservableProperty<int>& editing);

}  // namespace fuzzmoor::ui
