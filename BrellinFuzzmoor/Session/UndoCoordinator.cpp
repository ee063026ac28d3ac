/*
 * Keeps undo and redo as two stacks and moves one entry between them per step. A parameter entry
 * travels unchanged and is applied with its old or its new value, while a structural entry is
 * exchanged for a capture of the rig taken just before it is applied, so the same code serves both
 * directions. A structural record goes in board by board when the pedals of both chains match the
 * live rig, and through a full rebuild otherwise. New edits land on the undo stack and empty the
 * redo stack, and the published properties are derived again after each such change.
 */
#include "BrellinFuzzmoor/Session/UndoCoordinator.h"

#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/State/BoardCapture.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "Platform/ErrorText.h"
#include "Platform/Log.h"
#include "Platform/MainExecutor.h"

#include <algorithm>
#include <cassert>
#include <exception>
#include <unordered_map>
#include <string_view>

namespace fuzzmoor {

namespace {

void assertMainThread() { assert(platform::isMainThread() && "the undo history runs on the main thread only"); }

// Call it only from inside a catch block: the text comes from the exception being handled, which
// std::current_exception() finds only there.
void logFailure(std::string_view what) {
    platform::logLine(std::string(what) + platform::describeError(std::current_exception()));
}

// ---- Parameter entries ---------------------------------------------------------------

template <typename Control>
std::shared_ptr<brellin::UIParamNode> nodeLabelled(const std::vector<Control>& controls, const std::string& label) {
    // The first control with this label wins, so labels must be unique within a group for an entry
    // to reach its own control.
    const auto found =
        std::find_if(controls.begin(), controls.end(), [&](const Control& control) { return control.label == label; });
    return found == controls.end() ? nullptr : found->node;
}

std::shared_ptr<brellin::UIParamNode> controlNode(const Pedal& pedal, PedalControlGroup group, const std::string& label) {
    switch (group) {
    case PedalControlGroup::knob:
        return nodeLabelled(pedal.knobs(), label);
    case PedalControlGroup::advancedKnob:
        return nodeLabelled(pedal.advancedKnobs(), label);
    case PedalControlGroup::slider:
        return nodeLabelled(pedal.effectSliders(), label);
    case PedalControlGroup::switch_:
        return nodeLabelled(pedal.effectSwitches(), label);
    case PedalControlGroup::selector:
        return nodeLabelled(pedal.effectSelectors(), label);
    }
    // Reached only by a value outside the enumerators; applyParameter takes the null as nothing to
    // do.
    return nullptr;
}

/// The value as stored, unclamped; a pedal or control that is gone changes nothing.
void applyParameter(const Fuzzmoor& fuzzmoor, const ParameterEdit& edit, double value) {
    const auto pedals = fuzzmoor.allPedals();
    // The entry names its pedal by id, not by pointer, so it stays usable when a rebuild puts
    // another object with that id in the pedal's place.
    const auto pedal = std::find_if(pedals.begin(), pedals.end(), [&](const auto& p) { return p->id() == edit.pedalID; });
    if (pedal == pedals.end()) return;
    if (const auto node = controlNode(**pedal, edit.group, edit.controlLabel)) node->update(value);
}

// ---- Structural entries --------------------------------------------------------------

/// Every pedal record of a board, in sections as on the main lane.
template <typename Segments, typename Visit>
void forEachPedalRecord(Segments& segments, const Visit& visit) {
    for (auto& segment : segments) {
        // The constness of `segments` carries through to `visit`: a capture hands out const
        // records, a merged copy mutable ones that the caller may overwrite. A merge to mono
        // matches no branch and yields nothing.
        std::visit(
            [&](auto& payload) {
                using Payload = std::decay_t<decltype(payload)>;
                if constexpr (std::is_same_v<Payload, PedalState>) {
                    visit(payload);
                } else if constexpr (std::is_same_v<Payload, ParallelSectionState>) {
                    for (auto& pedal : payload.branchA) visit(pedal);
                    for (auto& pedal : payload.branchB) visit(pedal);
                } else if constexpr (std::is_same_v<Payload, StereoSplitState> ||
                                     std::is_same_v<Payload, StereoUnzipState>) {
                    for (auto& pedal : payload.left) visit(pedal);
                    for (auto& pedal : payload.right) visit(pedal);
                }
            },
            segment.asCase());
    }
}

// Compares ids and their order, not values: recorded [a, b] equals live [a, b] with other knob
// settings, but not [b, a]. A chain absent from the record equals an empty live one.
bool sameChainPedals(const std::optional<std::vector<PedalState>>& recorded, const std::vector<PedalState>& live) {
    static const std::vector<PedalState> none;
    const std::vector<PedalState>& chain = recorded ? *recorded : none;
    return std::equal(chain.begin(), chain.end(), live.begin(), live.end(),
                      [](const PedalState& a, const PedalState& b) { return a.id == b.id; });
}

// Reads the board list afresh on each call, because applyBoardByBoard removes and adds boards
// between its lookups.
std::shared_ptr<PedalBoard> liveBoard(const Fuzzmoor& fuzzmoor, const platform::Uuid& id) {
    for (const auto& board : fuzzmoor.boards.get())
        if (board->id() == id) return board;
    return nullptr;
}

/// Only the boards that differ from the record are rebuilt, with the engine
/// left running; pedals that survive keep the values they have now.
/// `current` is the rig captured just before, board for board.
void applyBoardByBoard(Fuzzmoor& fuzzmoor, const FuzzmoorState& record, const FuzzmoorState& current) {
    const auto boards = fuzzmoor.boards.get();
    // Keyed by address. `boards` holds its shared pointers until the function returns, so a board
    // added later cannot take the address of a removed one and be mistaken for it.
    std::unordered_map<const PedalBoard*, const BoardState*> captured;
    std::unordered_map<platform::Uuid, const PedalState*> livePedals;
    for (std::size_t i = 0; i < boards.size() && i < current.boards.size(); ++i) {
        captured[boards[i].get()] = &current.boards[i];
        // Gathered over all captured boards before any is removed, so a pedal that the record
        // places on another board still finds its present values. The pointers lead into
        // `current`, which must stay unchanged until the merging is done.
        forEachPedalRecord(current.boards[i].segments,
                           [&](const PedalState& pedal) { livePedals.insert_or_assign(pedal.id, &pedal); });
    }

    for (const auto& board : boards) {
        const bool kept = std::any_of(record.boards.begin(), record.boards.end(),
                                      [&](const BoardState& recorded) { return recorded.id == board->id(); });
        if (!kept) fuzzmoor.removeBoard(board);
    }

    for (const BoardState& recorded : record.boards) {
        // The record decides which pedals stand where, the live capture what they are set to. If
        // the record has a knob at 0.5 and the same pedal now has it at 0.8, the merged board
        // carries 0.8.
        BoardState merged = recorded;
        forEachPedalRecord(merged.segments, [&](PedalState& pedal) {
            if (const auto live = livePedals.find(pedal.id); live != livePedals.end()) pedal = *live->second;
        });
        if (const std::shared_ptr<PedalBoard> board = liveBoard(fuzzmoor, merged.id)) {
            const auto known = captured.find(board.get());
            // Compared after the merge, so a board that differs from the record only in the values
            // of its pedals counts as unchanged and is not rebuilt. A board missing from the
            // capture is captured on the spot.
            const bool unchanged =
                known != captured.end() ? *known->second == merged : fuzzmoor::captureState(*board) == merged;
            if (unchanged) continue;
            // Caught per board, so one that fails does not keep the remaining boards from being
            // restored.
            try {
                fuzzmoor.rebuildBoard(board, merged);
            } catch (...) {
                logFailure("[Fuzzmoor] undo/redo rebuild failed: ");
            }
            continue;
        }
        // Declared outside the try so that the handler can tell a failed addBoard(), which leaves
        // it null, from a failed rebuild of a board already added.
        std::shared_ptr<PedalBoard> added;
        try {
            added = fuzzmoor.addBoard();
            fuzzmoor.rebuildBoard(added, merged);
        } catch (...) {
            logFailure("[Fuzzmoor] undo/redo board re-add failed: ");
            // An empty board without an output stage would be captured and
            // saved as a board of the rig; it goes as every half-made board does.
            if (added) fuzzmoor.removeBoard(added);
        }
    }

    // Ordering waits until the removals and additions are through. A recorded board that could not
    // be added back is not found here and is passed over.
    for (std::size_t i = 0; i < record.boards.size(); ++i)
        if (const std::shared_ptr<PedalBoard> board = liveBoard(fuzzmoor, record.boards[i].id))
            fuzzmoor.moveBoard(board, static_cast<int>(i));

    fuzzmoor.assignMidiMap(record.midiMap);
}

/// A chain changed: the engine stops (every pedal hearing of it first), the
/// rig is built from the record as it was stored, and a running engine
/// starts again. A record that cannot be built leaves the rig as it was.
void applyWholeRig(Fuzzmoor& fuzzmoor, const FuzzmoorState& record) {
    brellin::SynthesisEngine& engine = *fuzzmoor.engine();
    const bool wasRunning = engine.isRunning();
    if (wasRunning) fuzzmoor.stopEngine();
    try {
        fuzzmoor.rebuildRig(record);
        // The map addresses the record's boards and pedals, so it comes only with them.
        fuzzmoor.assignMidiMap(record.midiMap);
    } catch (...) {
        logFailure("[Fuzzmoor] undo/redo pre/post-board rebuild failed: ");
    }
    // A failed rebuild comes through here too, so an engine that was running is started again
    // either way, and one that was stopped stays stopped.
    if (!wasRunning) return;
    // Has its own handler so that a failed start is logged and step() still goes on to push the
    // opposite entry.
    try {
        engine.start();
    } catch (...) {
        logFailure("[Fuzzmoor] undo/redo engine restart failed: ");
    }
}

// Both chains must match for the board-by-board path. The whole-rig path passes the record on
// unmerged, so pedal values come from the record and not from the live rig.
void applyStructural(Fuzzmoor& fuzzmoor, const FuzzmoorState& record, const FuzzmoorState& current) {
    if (sameChainPedals(record.preChain, fuzzmoor.preChainStates()) &&
        sameChainPedals(record.postChain, fuzzmoor.postChainStates()))
        applyBoardByBoard(fuzzmoor, record, current);
    else
        applyWholeRig(fuzzmoor, record);
}

}  // namespace

const std::string& UndoEntry::label() const {
    // The spelled-out return type matters: without it the lambda would return a copy, and label()
    // a reference to a string already destroyed.
    return std::visit([](const auto& edit) -> const std::string& { return edit.label; }, *this);
}

UndoCoordinator::UndoCoordinator(std::weak_ptr<Fuzzmoor> fuzzmoor, int depth)
    : _fuzzmoor(std::move(fuzzmoor)), _depth(std::max(1, depth)) {}

std::optional<FuzzmoorState> UndoCoordinator::captureBefore() const {
    assertMainThread();
    if (const auto fuzzmoor = _fuzzmoor.lock()) return fuzzmoor->captureState();
    return std::nullopt;
}

void UndoCoordinator::recordIfChanged(std::string label, std::optional<FuzzmoorState> before) {
    if (!before) return;
    // Locked anew after the edit, which may itself have released the last owner of the rig.
    const auto fuzzmoor = _fuzzmoor.lock();
    if (!fuzzmoor) return;
    // Leaves before either stack is touched, so an edit without effect also keeps the redo
    // entries.
    if (fuzzmoor->captureState().hasSameRigContent(*before)) return;
    push(_undoStack, StructuralEdit{.label = std::move(label), .state = std::move(*before)});
    _redoStack.clear();
    refresh();
}

void UndoCoordinator::recordParameterEdit(std::string label, platform::Uuid pedalID, PedalControlGroup group,
                                          std::string controlLabel, double oldValue, double newValue) {
    assertMainThread();
    if (oldValue == newValue) return;
    push(_undoStack, ParameterEdit{.label = std::move(label),
                                   .pedalID = pedalID,
                                   .group = group,
                                   .controlLabel = std::move(controlLabel),
                                   .oldValue = oldValue,
                                   .newValue = newValue});
    // The redo entries lead on from a rig that this edit has just departed from, so they can no
    // longer be replayed.
    _redoStack.clear();
    refresh();
}

void UndoCoordinator::undo() { step(Direction::undo); }

void UndoCoordinator::redo() { step(Direction::redo); }

void UndoCoordinator::step(Direction direction) {
    assertMainThread();
    const auto fuzzmoor = _fuzzmoor.lock();
    if (!fuzzmoor) return;
    std::vector<UndoEntry>& from = direction == Direction::undo ? _undoStack : _redoStack;
    std::vector<UndoEntry>& to = direction == Direction::undo ? _redoStack : _undoStack;
    if (from.empty()) return;
    // Moved out of the stack first, because the entry is needed while it is applied and then goes
    // to the other stack.
    UndoEntry entry = std::move(from.back());
    from.pop_back();

    if (const auto* parameter = std::get_if<ParameterEdit>(&entry)) {
        // For a knob turned from 0.5 to 0.8, undo applies 0.5 and redo 0.8. The entry holds both
        // values, so it can move back and forth as it is.
        applyParameter(*fuzzmoor, *parameter, direction == Direction::undo ? parameter->oldValue : parameter->newValue);
        push(to, std::move(entry));
    } else {
        auto& structural = std::get<StructuralEdit>(entry);
        // Must be taken before applying, as it serves twice: as the live values to merge with, and
        // then as the entry for the way back. After board B was added to [A], the undo entry holds
        // [A]; undoing it captures [A, B] for redo.
        FuzzmoorState current = fuzzmoor->captureState();
        applyStructural(*fuzzmoor, structural.state, current);
        push(to, StructuralEdit{.label = std::move(structural.label), .state = std::move(current)});
    }
    refresh();
}

void UndoCoordinator::clear() {
    assertMainThread();
    _undoStack.clear();
    _redoStack.clear();
    refresh();
}

void UndoCoordinator::push(std::vector<UndoEntry>& stack, UndoEntry entry) {
    stack.push_back(std::move(entry));
    // Trims from the oldest end. With a depth of 50, the 51st entry makes end() - 50 point at
    // index 1, so only index 0 is erased.
    if (stack.size() > static_cast<std::size_t>(_depth))
        stack.erase(stack.begin(), stack.end() - _depth);
}

void UndoCoordinator::refresh() {
    canUndo.set(!_undoStack.empty());
    canRedo.set(!_redoStack.empty());
    // The label is that of the entry the next step would take; the test for empty comes first
    // because back() needs an element.
    undoActionLabel.set(_undoStack.empty() ? std::nullopt : std::optional<std::string>(_undoStack.back().label()));
    redoActionLabel.set(_redoStack.empty() ? std::nullopt : std::optional<std::string>(_redoStack.back().label()));
}

}  // namespace fuzzmoor
