#pragma once
// What a drop on the flow editor means: the target it landed on and the
// payload it carries decide one edit (or a refusal), which then runs through
// the edit runner. A drop counts as accepted only when its edit succeeded or
// nothing needed doing, so a refused edit never looks like a move.
#include "BrellinFuzzmoor/Pedals/PedalLane.h"
#include "BrellinFuzzmoorUI/Board/FlowPayload.h"

#include <optional>
#include <string>
#include <utility>

namespace fuzzmoor::ui {

struct FlowTarget;

/// A drop target of the editor: a main-chain card with its linear index, a
/// lane's row, or a lane card at its position in the lane.
struct FlowDropTarget {
    enum class Kind { mainCard, laneRow, laneCard };

    Kind kind = Kind::mainCard;
    PedalLane lane = PedalLane::main();
    /// The main card's linear index or the lane card's position; unused for a row.
    int index = 0;

    static FlowDropTarget mainCard(int linearIndex) { return {Kind::mainCard, PedalLane::main(), linearIndex}; }
    static FlowDropTarget laneRow(PedalLane lane) { return {Kind::laneRow, lane, 0}; }
    static FlowDropTarget laneCard(PedalLane lane, int position) { return {Kind::laneCard, lane, position}; }
};

/// Whether the drag began inside the editor that receives the drop. Move
/// payloads name positions on no particular board, so only this editor's own are read.
enum class FlowDragSource { thisEditor, elsewhere };

struct FlowDropDecision {
    enum class Kind {
        refuse,      ///< no edit; the drop is ignored
        nothing,     ///< a card dropped on itself; accepted
        insert,      ///< `typeName` into `lane` at `index`
        append,      ///< `typeName` at the end of `lane`
        move,        ///< within `lane`, from `index` to `to` (counted before the move)
        moveAcross,  ///< from `fromLane` at `index` to the end of `lane`
    };

    Kind kind = Kind::refuse;
    std::string typeName;
    PedalLane lane = PedalLane::main();
    PedalLane fromLane = PedalLane::main();
    int index = 0;
    int to = 0;

    static FlowDropDecision refused() { return {}; }
    static FlowDropDecision nothingToDo() { return {Kind::nothing, {}, PedalLane::main(), PedalLane::main(), 0, 0}; }
    static FlowDropDecision insert(std::string typeName, PedalLane lane, int index) {
        return {Kind::insert, std::move(typeName), lane, PedalLane::main(), index, 0};
    }
    static FlowDropDecision append(std::string typeName, PedalLane lane) {
        return {Kind::append, std::move(typeName), lane, PedalLane::main(), 0, 0};
    }
    static FlowDropDecision move(PedalLane lane, int from, int to) {
        return {Kind::move, {}, lane, PedalLane::main(), from, to};
    }
    static FlowDropDecision moveAcross(PedalLane from, int index, PedalLane to) {
        return {Kind::moveAcross, {}, to, from, index, 0};
    }

    friend bool operator==(const FlowDropDecision&, const FlowDropDecision&) = default;
};

/// `segmentCount` is the board's segment count, none when the board is missing.
FlowDropDecision decideDrop(const FlowDropTarget& target, const FlowPayload& payload, FlowDragSource source,
                            std::optional<int> segmentCount);

/// Runs the decided edit with its undo label and log prefix; true when the drop is accepted.
bool runFlowDrop(const FlowTarget& target, const FlowDropDecision& decision);

/// The one highlighted drop target: a leave clears it only while it still
/// names the target that is left, so a neighbour entered first keeps it.
class FlowHover {
public:
    const std::optional<std::string>& current() const { return _current; }
    void enter(const std::string& identity) { _current = identity; }
    void leave(const std::string& identity) {
        if (_current == identity) _current.reset();
    }
    /// Every drop, accepted or not, ends the highlight.
    void dropped() { _current.reset(); }

private:
    std::optional<std::string> _current;
};

}  // namespace fuzzmoor::ui
