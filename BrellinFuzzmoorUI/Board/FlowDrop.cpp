/*
 * Turns a drop on the flow editor into an edit in two stages. decideDrop() looks only at the
 * target, the payload, the drag's source and the segment count, and returns a decision without
 * touching the rig. runFlowDrop() then carries that decision out through runFlowEdit(), which
 * supplies the undo step and the error handling. Payload numbers are 64-bit and are narrowed by
 * saturation on the way into a decision.
 */
#include "BrellinFuzzmoorUI/Board/FlowDrop.h"

#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoorUI/Board/FlowEdits.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace fuzzmoor::ui {

namespace {

using Decision = FlowDropDecision;

/// A payload's index as the coordinator takes it: one past int's range is
/// still out of range there and is reported as such, never wrapped onto a real pedal.
int saturated(std::int64_t value) {
    // For example, 4294967297 becomes 2147483647, where a plain cast would give 1.
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                      std::numeric_limits<int>::max()));
}

// Meaningful for a moveBranch payload, whose segment and side name the lane the pedal came from.
PedalLane laneOf(const FlowPayload& payload) {
    const int segment = saturated(payload.segment);
    return payload.left ? PedalLane::left(segment) : PedalLane::right(segment);
}

/// Onto the card at `t`: the dragged pedal takes the card's place and the
/// card shifts one place towards where the dragged one came from.
Decision moveOnto(PedalLane lane, std::int64_t from, int t) {
    if (from == t) return Decision::nothingToDo();
    // The destination is counted before the move, so a forward move needs one more. In A B C D,
    // dropping A (0) on C (2) gives 3 and the order B C A D; dropping D (3) on B (1) gives 1 and A
    // D B C.
    return Decision::move(lane, saturated(from), from < t ? t + 1 : t);
}

// Takes the pedal from the lane named by the payload to the end of `to`; a payload that is not a
// move is refused.
Decision moveAcross(const FlowPayload& payload, PedalLane to) {
    switch (payload.kind) {
        case FlowPayload::Kind::moveMain:
            return Decision::moveAcross(PedalLane::main(), saturated(payload.index), to);
        case FlowPayload::Kind::moveBranch:
            return Decision::moveAcross(laneOf(payload), saturated(payload.index), to);
        default:
            return Decision::refused();
    }
}

}  // namespace

FlowDropDecision decideDrop(const FlowDropTarget& target, const FlowPayload& payload, FlowDragSource source,
                            std::optional<int> segmentCount) {
    // With two segments a card in region 1 passes and one in region 2 is refused. Without a count
    // the test is skipped, and runFlowEdit() turns the drop down if the board is missing. An empty
    // decision means refuse.
    if (target.kind == FlowDropTarget::Kind::laneCard && segmentCount && target.lane.region() >= *segmentCount)
        return {};
    if (payload.kind == FlowPayload::Kind::invalid) return {};
    // An added pedal carries a type name and no position, so it may come from elsewhere.
    if (payload.kind != FlowPayload::Kind::add && source != FlowDragSource::thisEditor) return {};

    switch (target.kind) {
        case FlowDropTarget::Kind::mainCard:
            if (payload.kind == FlowPayload::Kind::add)
                return Decision::insert(payload.typeName, PedalLane::main(), target.index);
            if (payload.kind == FlowPayload::Kind::moveMain)
                return moveOnto(PedalLane::main(), payload.index, target.index);
            return moveAcross(payload, PedalLane::main());
        case FlowDropTarget::Kind::laneRow:
            if (payload.kind == FlowPayload::Kind::add)
                return Decision::append(payload.typeName, target.lane);
            // The row names no position, so even a pedal of this same lane goes out as moveAcross,
            // with both lanes equal, and not as a move.
            return moveAcross(payload, target.lane);
        case FlowDropTarget::Kind::laneCard:
            if (payload.kind == FlowPayload::Kind::add)
                return Decision::insert(payload.typeName, target.lane, target.index);
            // Positions compare only within one lane. A pedal from another lane falls through to
            // moveAcross and goes to the end, whichever card it was dropped on.
            if (payload.kind == FlowPayload::Kind::moveBranch && laneOf(payload) == target.lane)
                return moveOnto(target.lane, payload.index, target.index);
            return moveAcross(payload, target.lane);
    }
    return {};
}

bool runFlowDrop(const FlowTarget& target, const FlowDropDecision& decision) {
    using Board = std::shared_ptr<PedalBoard>;
    const FlowDropDecision& d = decision;
    switch (d.kind) {
        case Decision::Kind::refuse:
            return false;
        case Decision::Kind::nothing:
            // Accepted without calling runFlowEdit(), so no undo step is made.
            return true;
        case Decision::Kind::insert:
            // PedalType is built inside the edit, so an exception from it is caught and logged by
            // runFlowEdit() like a failed insert.
            return runFlowEdit(target, "Add " + d.typeName, "[BoardFlowView] insertPedal failed: ",
                               [&](Fuzzmoor& f, const Board& b) { f.insertPedal(PedalType(d.typeName), d.index, b, d.lane); });
        case Decision::Kind::append:
            return runFlowEdit(target, "Add " + d.typeName, "[BoardFlowView] appendPedal failed: ",
                               [&](Fuzzmoor& f, const Board& b) { f.appendPedal(PedalType(d.typeName), b, d.lane); });
        case Decision::Kind::move:
            return runFlowEdit(target, "Move Pedal",
                               d.lane == PedalLane::main() ? "[BoardFlowView] movePedal(main) failed: "
                                                           : "[BoardFlowView] movePedal(branch) failed: ",
                               [&](Fuzzmoor& f, const Board& b) { f.movePedal(d.index, d.to, b, d.lane); });
        case Decision::Kind::moveAcross:
            // Here d.index counts in d.fromLane, while d.lane is the destination.
            return runFlowEdit(target, "Move Pedal", "[BoardFlowView] cross-lane move failed: ",
                               [&](Fuzzmoor& f, const Board& b) { f.movePedal(d.fromLane, d.index, d.lane, b); });
    }
    return false;
}

}  // namespace fuzzmoor::ui
