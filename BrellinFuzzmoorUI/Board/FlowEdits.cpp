/*
 * Runs edits on the board that a FlowTarget names by index and reports success as a bool.
 * runFlowEdit() finds the board, wraps the edit in an undo step when there is an undo history, and
 * turns an exception into a log line and false. The remove and split functions supply the label,
 * the log prefix and the call on the rig.
 */
#include "BrellinFuzzmoorUI/Board/FlowEdits.h"

#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/Session/UndoCoordinator.h"
#include "Platform/ErrorText.h"
#include "Platform/Log.h"

#include <exception>
#include <vector>

namespace fuzzmoor::ui {

namespace {

// Null without a rig or for an index out of range: with two boards, 0 and 1 pass while -1 and 2
// give null.
std::shared_ptr<PedalBoard> boardAt(const FlowTarget& target) {
    if (!target.fuzzmoor || target.boardIndex < 0) return nullptr;
    const std::vector<std::shared_ptr<PedalBoard>> boards = target.fuzzmoor->boards.get();
    if (static_cast<std::size_t>(target.boardIndex) >= boards.size()) return nullptr;
    return boards[static_cast<std::size_t>(target.boardIndex)];
}

}  // namespace

bool runFlowEdit(const FlowTarget& target, const std::string& label, const std::string& logPrefix,
                 const FlowEdit& edit) {
    // This shared pointer keeps the board alive through the edit, even if the edit replaces the
    // rig's list of boards.
    const std::shared_ptr<PedalBoard> board = boardAt(target);
    if (!board) return false;
    Fuzzmoor& fuzzmoor = *target.fuzzmoor;
    try {
        if (target.undo)
            target.undo->perform(label, [&] { edit(fuzzmoor, board); });
        else
            edit(fuzzmoor, board);
        return true;
    } catch (...) {
        // Nothing is thrown on to the caller; the prefix tells which edit failed.
        platform::logLine(logPrefix + platform::describeError(std::current_exception()));
        return false;
    }
}

bool removeFlowPedal(const FlowTarget& target, PedalLane lane, int index) {
    return runFlowEdit(target, "Remove Pedal", "[BoardFlowView] removePedal failed: ",
                       [&](Fuzzmoor& f, const std::shared_ptr<PedalBoard>& b) { f.removePedal(index, b, lane); });
}

bool removeFlowSection(const FlowTarget& target, int segmentIndex) {
    return runFlowEdit(target, "Remove Section", "[BoardFlowView] removeSegment failed: ",
                       [&](Fuzzmoor& f, const std::shared_ptr<PedalBoard>& b) { f.removeSegment(segmentIndex, b); });
}

bool flowSplitState(const FlowTarget& target, int segmentIndex) {
    const std::shared_ptr<PedalBoard> board = boardAt(target);
    // False also stands for a missing board, not just for an unsplit segment.
    return board && target.fuzzmoor->isStereoUnzip(segmentIndex, board);
}

bool chooseFlowSplit(const FlowTarget& target, int segmentIndex, bool split) {
    const std::shared_ptr<PedalBoard> board = boardAt(target);
    if (!board) return false;
    // The picker may show a state an edit elsewhere has since changed.
    if (target.fuzzmoor->isStereoUnzip(segmentIndex, board) == split) return true;
    static const std::string prefix = "[BoardFlowView] split toggle failed: ";
    if (split)
        return runFlowEdit(target, "Split L/R", prefix, [&](Fuzzmoor& f, const std::shared_ptr<PedalBoard>& b) {
            f.insertStereoUnzip(segmentIndex, b);
        });
    return runFlowEdit(target, "Merge L/R", prefix, [&](Fuzzmoor& f, const std::shared_ptr<PedalBoard>& b) {
        // Merging removes the segment after the given one: for segment 1, segment 2 goes.
        f.removeSegment(segmentIndex + 1, b);
    });
}

}  // namespace fuzzmoor::ui
