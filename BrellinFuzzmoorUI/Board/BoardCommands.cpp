/*
 * Turns the gestures of the board area into edits of the rig and writes the outcome back to the
 * window's state. Pedal and routing edits share run, which wraps the edit in an undo step, catches
 * what it throws and saves on request; addBoard follows the same pattern by itself because it also
 * moves the selection. The palette sheet works through two flags: openSheet sets one,
 * addPedalFromSheet reads them to pick the chain, and closeSheet clears both.
 */
#include "BrellinFuzzmoorUI/Board/BoardCommands.h"

#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/FuzzmoorError.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinFuzzmoor/RigLibrary/RigStore.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/Session/UndoCoordinator.h"
#include "BrellinFuzzmoorUI/Board/BoardBarRules.h"
#include "BrellinFuzzmoorUI/Faces/PedalRebuildAction.h"
#include "Platform/ErrorText.h"
#include "Platform/Log.h"

#include <utility>

namespace fuzzmoor::ui {

namespace {

// Names the view rather than this class, so a search of the log for BoardCommands misses these
// lines.
constexpr const char* logTag = "[FuzzmoorBuilderView] ";

// An undo label paired with the coordinator method that does the edit. Both are null for an action
// that appends nothing, and addRouting tests the label before it calls through the pointer.
struct RoutingCommand {
    const char* label;
    std::shared_ptr<PedalBoard> (Fuzzmoor::*append)(const std::shared_ptr<PedalBoard>&);
};

RoutingCommand routingCommand(RoutingAction action) {
    switch (action) {
    case RoutingAction::stereoSplit: return {"Add Stereo Split", &Fuzzmoor::appendStereoSplit};
    case RoutingAction::parallelSplit: return {"Add Parallel Split", &Fuzzmoor::appendParallelSplit};
    case RoutingAction::mergeToMono: return {"Add Merge to Mono", &Fuzzmoor::appendMergeToMono};
    case RoutingAction::chainRouter: break;
    }
    // Reached by chainRouter, and by a value outside the enum.
    return {nullptr, nullptr};
}

}  // namespace

int safeBoardIndex(int boardCount, int selected) { return keptEditingIndex(boardCount, selected); }

std::string actionErrorMessage(const std::exception_ptr& error) {
    // An exception_ptr can't be inspected directly, so the error is thrown again to recover its
    // type. The empty catch-all lets any other type fall through to describeError below, and so
    // does a null pointer, which throws nothing.
    try {
        if (error) std::rethrow_exception(error);
    } catch (const FuzzmoorError& refused) {
        switch (refused.kind()) {
        case FuzzmoorError::Kind::stereoWidthExceeded:
        case FuzzmoorError::Kind::cannotSplitStereoChain:
            return "This board is already in stereo. Add a “Merge to Mono” before another stereo (widening) pedal "
                   "such as Chorus, Rotary, or a Granulator.";
        case FuzzmoorError::Kind::cannotMergeMonoChain:
            return "This board is already mono — there’s no stereo signal to merge.";
        case FuzzmoorError::Kind::cannotUnzipMonoChain:
            return "This board is mono — there’s no stereo signal to split into left/right lanes.";
        default: return refused.what();
        }
    } catch (...) {
    }
    return platform::describeError(error);
}

std::string routingActionName(RoutingAction action) {
    switch (action) {
    case RoutingAction::stereoSplit: return "stereoSplit";
    case RoutingAction::parallelSplit: return "parallelSplit";
    case RoutingAction::mergeToMono: return "mergeToMono";
    case RoutingAction::chainRouter: return "chainRouter";
    }
    return {};
}

BoardCommands::BoardCommands(Inputs inputs) : _inputs(std::move(inputs)) {
    // Reads the member, because the parameter was moved from just above. Filling the gap here
    // means rebuildPedal can call the action without testing it.
    if (!_inputs.rebuild) _inputs.rebuild = makePedalRebuildAction(_inputs.fuzzmoor);
}

int BoardCommands::safeBoardIndex() const {
    // The ui:: is needed: inside the class the bare name finds this member, which takes no
    // arguments.
    return ui::safeBoardIndex(static_cast<int>(_inputs.fuzzmoor->boards.get().size()),
                              _inputs.state().selectedBoardIndex->get());
}

// Null when the rig has no boards. Callers test for that before run, so an edit without a board
// leaves no undo step and no alert.
std::shared_ptr<PedalBoard> BoardCommands::editedBoard() const {
    return boardAt(*_inputs.fuzzmoor, safeBoardIndex());
}

void BoardCommands::alert(const std::string& title, const std::exception_ptr& error) {
    MainWindowState::ActionError shown{platform::Uuid::random(), title, actionErrorMessage(error)};
    // The lambda refers to a local and moves out of it, so changeState has to run it before
    // returning, and only once. The random id keeps two identical failures in a row distinct.
    _inputs.changeState([&shown](MainWindowState& state) { state.actionError = std::move(shown); });
}

// The edit runs before this returns, which is why callers may capture their locals by reference.
// With a history, an exception has to come back out of perform to reach the log line and the
// alert.
bool BoardCommands::run(const std::string& label, bool autosave, const std::string& logPrefix,
                        const std::string& alertTitle, const std::function<void()>& edit) {
    try {
        if (_inputs.undo)
            _inputs.undo->perform(label, edit);
        else
            edit();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        platform::logLine(logTag + logPrefix + " failed: " + platform::describeError(error));
        alert(alertTitle, error);
        return false;
    }
    // Outside the try block, so a refused edit never gets as far as the save.
    if (autosave) RigStore::save(*_inputs.fuzzmoor);
    return true;
}

void BoardCommands::addBoard() {
    Fuzzmoor& rig = *_inputs.fuzzmoor;
    try {
        addFinalisedBoard(rig, _inputs.undo.get(), _inputs.attachBoard);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        platform::logLine(std::string(logTag) + "addBoard failed: " + platform::describeError(error));
        alert("Couldn’t add board", error);
        return;
    }
    // Takes the new board to be the last one: with four boards after the add, index 3 is selected.
    // A failed add returns above and leaves the selection alone.
    _inputs.state().selectedBoardIndex->set(static_cast<int>(rig.boards.get().size()) - 1);
    RigStore::save(rig);
}

void BoardCommands::appendPedal(const std::string& type) {
    const std::shared_ptr<PedalBoard> board = editedBoard();
    if (!board) return;
    run("Add " + type, true, "appendPedal", "Couldn’t add " + type,
        [&] { _inputs.fuzzmoor->appendPedal(PedalType(type), board); });
}

void BoardCommands::appendPrePedal(const std::string& type) {
    run("Add " + type + " (pre-board)", true, "appendPrePedal", "Couldn’t add " + type,
        [&] { _inputs.fuzzmoor->appendPrePedal(PedalType(type)); });
}

void BoardCommands::appendPostPedal(const std::string& type) {
    run("Add " + type + " (post-board)", true, "appendPostPedal", "Couldn’t add " + type,
        [&] { _inputs.fuzzmoor->appendPostPedal(PedalType(type)); });
}

// The position is passed on unchecked; if the coordinator refuses it by throwing, run turns that
// into the alert.
void BoardCommands::removePrePedal(int position) {
    run("Remove pre-board pedal", true, "removePrePedal", "Couldn’t remove pre-board pedal",
        [&] { _inputs.fuzzmoor->removePrePedal(position); });
}

void BoardCommands::removePostPedal(int position) {
    run("Remove post-board pedal", true, "removePostPedal", "Couldn’t remove post-board pedal",
        [&] { _inputs.fuzzmoor->removePostPedal(position); });
}

void BoardCommands::addRouting(RoutingAction action) {
    const RoutingCommand command = routingCommand(action);
    // Leaves before run, so the chain router makes no empty undo step.
    if (command.label == nullptr) return;
    const std::shared_ptr<PedalBoard> board = editedBoard();
    if (!board) return;
    // Not saved: the next save of the rig carries it.
    run(command.label, false, "routing " + routingActionName(action), "Couldn’t add routing",
        [&] { (_inputs.fuzzmoor.get()->*command.append)(board); });
}

// Sets its own flag without clearing the other, so it counts on closeSheet having run since the
// last opening. A pre-board flag left over would win in addPedalFromSheet.
void BoardCommands::openSheet(BoardChain target) {
    _inputs.changeState([target](MainWindowState& state) {
        if (target == BoardChain::preBoard)
            state.addToPreBoard = true;
        else
            state.addToPostBoard = true;
        state.showPaletteSheet = true;
    });
}

void BoardCommands::addPedalFromSheet(const std::string& type) {
    const MainWindowState& state = _inputs.state();
    if (state.addToPreBoard)
        appendPrePedal(type);
    else if (state.addToPostBoard)
        appendPostPedal(type);
    else
        appendPedal(type);
    // Runs after a refused edit too, because run reports the failure instead of throwing. The
    // flags must be read before this clears them.
    closeSheet();
}

void BoardCommands::routingFromSheet(RoutingAction action) {
    _inputs.changeState([](MainWindowState& state) {
        state.addToPreBoard = false;
        state.addToPostBoard = false;
    });
    addRouting(action);
    _inputs.changeState([](MainWindowState& state) { state.showPaletteSheet = false; });
}

void BoardCommands::closeSheet() {
    _inputs.changeState([](MainWindowState& state) {
        state.addToPreBoard = false;
        state.addToPostBoard = false;
        state.showPaletteSheet = false;
    });
}

// Unlike the edited board, the index isn't clamped: a board that doesn't exist is ignored and not
// replaced by its neighbour.
void BoardCommands::switchToBoard(int index) {
    const std::shared_ptr<PedalBoard> board = boardAt(*_inputs.fuzzmoor, index);
    if (!board) return;
    const MainWindowState& state = _inputs.state();
    state.selectedBoardIndex->set(index);
    _inputs.fuzzmoor->soloBoard(board, clampedCrossfade(state.crossfadeSeconds->get()));
}

bool BoardCommands::rebuildPedal(const std::shared_ptr<Pedal>& pedal) const { return _inputs.rebuild(pedal); }

}  // namespace fuzzmoor::ui
