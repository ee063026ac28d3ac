#pragma once
// The structural commands of the main window's board area, apart from any
// widget: add a board, add a pedal to the edited board or to the pre- or
// post-board chain, add a routing section, remove a chain pedal, switch to a
// board, and the rebuild a pedal face asks for. Each edit is one step of the
// undo history (when there is one) under its label; board and pedal edits
// autosave the rig, routing adds and switches do not. A refused edit logs
// one line and raises the window's action-error alert; nothing throws to
// the caller, and no command changes the edited board except adding a board
// and switching to one.
//
//   BoardCommands commands({.fuzzmoor = rig, .undo = history, .state = ..., .changeState = ...});
//   commands.appendPedal("Chorus");            // the edited board, "Add Chorus"
//   commands.openSheet(BoardChain::postBoard);
//   commands.addPedalFromSheet("Chorus");      // "Add Chorus (post-board)", the sheet closed
//
// Main thread.
#include "BrellinFuzzmoorUI/Board/BoardActions.h"
#include "BrellinFuzzmoorUI/MainWindow/MainWindowState.h"
#include "BrellinFuzzmoorUI/Palette/PaletteLists.h"
#include "BrellinFuzzmoorUI/ViewContext.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace fuzzmoor {
class Fuzzmoor;
class PedalBoard;
class UndoCoordinator;
}  // namespace fuzzmoor

namespace fuzzmoor::ui {

/// The selection clamped to the rig's boards: 0 without boards, else
/// `selected` limited to 0 ... count - 1.
int safeBoardIndex(int boardCount, int selected);

/// What a refused edit's alert says: the board's width rules in this window's
/// own words, else the error's own text.
std::string actionErrorMessage(const std::exception_ptr& error);

/// The log line's name of a routing action ("stereoSplit", ...).
std::string routingActionName(RoutingAction action);

/// A chain of the rig outside its boards: the pre-board chain feeds every
/// board, the post-board chain takes their mix.
enum class BoardChain { preBoard, postBoard };

class BoardCommands {
public:
    struct Inputs {
        std::shared_ptr<Fuzzmoor> fuzzmoor;
        /// None: every edit runs unrecorded.
        std::shared_ptr<UndoCoordinator> undo;
        /// The window's state as it stands now.
        std::function<const MainWindowState&()> state;
        /// Changes the window's state (and presents what it then asks for).
        std::function<void(const std::function<void(MainWindowState&)>&)> changeState;
        /// The faces' rebuild; none: the one made on `fuzzmoor`.
        ViewContext::PedalRebuildAction rebuild;
        /// What completes a new board; none: the coordinator's finalizeBoard.
        BoardAttach attachBoard;
    };

    explicit BoardCommands(Inputs inputs);

    /// The board the board commands act on, clamped.
    int safeBoardIndex() const;

    /// A new board with its output stage, selected; a board left half made is removed again.
    void addBoard();
    /// A pedal of `type` at the end of the edited board's main lane; nothing without boards.
    void appendPedal(const std::string& type);
    void appendPrePedal(const std::string& type);
    void appendPostPedal(const std::string& type);
    void removePrePedal(int position);
    void removePostPedal(int position);
    /// A routing section at the end of the edited board; nothing without
    /// boards, and nothing for the chain router.
    void addRouting(RoutingAction action);

    /// Opens the "Add Pedal" sheet for a chain.
    void openSheet(BoardChain target);
    /// The sheet's pedal card: to the chain it was opened for (the pre-board
    /// chain first), else the edited board; then the sheet closes.
    void addPedalFromSheet(const std::string& type);
    /// The sheet's routing card: always the edited board; then the sheet closes.
    void routingFromSheet(RoutingAction action);
    /// "Done", Escape or any other close of the sheet.
    void closeSheet();

    /// Selects board `index` and solos it over the crossfade limited to
    /// 0 ... 10 s; nothing for an index outside the boards. No undo step, no save.
    void switchToBoard(int index);

    /// The faces' rebuild: true when the pedal's board or chain was rebuilt
    /// (or needed nothing), false when the rebuild failed and the old graph stayed.
    bool rebuildPedal(const std::shared_ptr<Pedal>& pedal) const;
    const ViewContext::PedalRebuildAction& rebuildAction() const { return _inputs.rebuild; }

private:
    /// Runs `edit` as one step under `label`; on success `autosave` decides
    /// the save, on failure the log line and the alert. True when it ran.
    bool run(const std::string& label, bool autosave, const std::string& logPrefix, const std::string& alertTitle,
             const std::function<void()>& edit);
    void alert(const std::string& title, const std::exception_ptr& error);
    std::shared_ptr<PedalBoard> editedBoard() const;

    Inputs _inputs;
};

}  // namespace fuzzmoor::ui
