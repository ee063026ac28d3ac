/*
 * Turns clicks, slider moves and menu choices, addressed by board position, into calls on the rig.
 * Each position is looked up through boardAt at the moment of use, and one that matches no board
 * does nothing. Adding and removing boards are written as closures that run either inside an undo
 * step or directly, so both routes do the same work.
 */
#include "BrellinFuzzmoorUI/Board/BoardActions.h"

#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/Session/UndoCoordinator.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"

namespace fuzzmoor::ui {

std::shared_ptr<PedalBoard> boardAt(const Fuzzmoor& fuzzmoor, int index) {
    const auto boards = fuzzmoor.boards.get();
    return index >= 0 && index < static_cast<int>(boards.size()) ? boards[static_cast<std::size_t>(index)] : nullptr;
}

void clickBoardLamp(Fuzzmoor& fuzzmoor, int index, PlayMode mode, double crossfadeSeconds) {
    const auto board = boardAt(fuzzmoor, index);
    if (!board) return;
    const double seconds = clampedCrossfade(crossfadeSeconds);
    // In solo mode the audible state plays no part, so clicking a lit lamp solos its board instead
    // of silencing it.
    switch (lampAction(mode, fuzzmoor.isBoardAudible(board))) {
    case LampAction::solo: fuzzmoor.soloBoard(board, seconds); break;
    case LampAction::enable: fuzzmoor.setBoardAudible(board, true, seconds); break;
    case LampAction::silence: fuzzmoor.setBoardAudible(board, false, seconds); break;
    }
}

void setBoardLevel(const Fuzzmoor& fuzzmoor, int index, double level) {
    if (const auto board = boardAt(fuzzmoor, index))
        if (const auto& master = board->outputStageNodes().masterGainNode) master->update(level);
}

void addFinalisedBoard(Fuzzmoor& fuzzmoor, UndoCoordinator* undo, const BoardAttach& attach) {
    const auto add = [&fuzzmoor, &attach] {
        // The board is obtained from the rig before attach or finalizeBoard can throw, which is
        // why the handler below has to take it out again.
        const std::shared_ptr<PedalBoard> board = fuzzmoor.addBoard();
        try {
            if (attach)
                attach(fuzzmoor, board);
            else
                fuzzmoor.finalizeBoard(board);
        } catch (...) {
            fuzzmoor.removeBoard(board);  // a board without its output stage stays silent
            throw;
        }
    };
    if (undo != nullptr)
        undo->perform("Add Board", add);
    else
        add();
}

void removeBoards(Fuzzmoor& fuzzmoor, UndoCoordinator* undo, const std::vector<int>& positions,
                  platform::ObservableProperty<int>& editing) {
    const auto remove = [&] {
        // The count is read once, before the first removal. With three boards, {0, 2} removes 2
        // and then 0, so no removal shifts a position still to come.
        for (const int position : deleteOrder(positions, static_cast<int>(fuzzmoor.boards.get().size())))
            if (const auto board = boardAt(fuzzmoor, position)) fuzzmoor.removeBoard(board);
    };
    if (undo)
        undo->perform("Remove Board", remove);
    else
        remove();
    // Comes after both paths, because the index has to be fitted to the count that the removal
    // leaves.
    keepEditingIndex(fuzzmoor, editing);
}

void keepEditingIndex(const Fuzzmoor& fuzzmoor, platform::ObservableProperty<int>& editing) {
    editing.set(keptEditingIndex(static_cast<int>(fuzzmoor.boards.get().size()), editing.get()));
}

}  // namespace fuzzmoor::ui
