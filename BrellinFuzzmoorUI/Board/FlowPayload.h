#pragma once
// The text a drag carries between the palette and the flow editor, and the
// identities the editor's drop targets highlight by:
//   "add:" + type name                 a new pedal of that kind
//   "movemain:" + i                    the main-chain pedal with linear index i
//   "movebranch:" + s + ":" + side + ":" + p
//                                      the pedal at position p of a lane of the section at segment s
// Positions name no board: only the editor that wrote a move may read it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace fuzzmoor::ui {

struct FlowPayload {
    enum class Kind { invalid, add, moveMain, moveBranch };

    Kind kind = Kind::invalid;
    /// `add`: everything after "add:", unchanged (possibly empty).
    std::string typeName;
    /// `moveBranch`: the section's segment index.
    std::int64_t segment = 0;
    /// `moveBranch`: the left lane (A or L); any side text but "L" means the right one.
    bool left = false;
    /// `moveMain`: the linear index; `moveBranch`: the position in the lane.
    std::int64_t index = 0;

    static FlowPayload add(std::string typeName) { return {Kind::add, std::move(typeName), 0, false, 0}; }
    static FlowPayload moveMain(std::int64_t index) { return {Kind::moveMain, {}, 0, false, index}; }
    static FlowPayload moveBranch(std::int64_t segment, bool left, std::int64_t position) {
        return {Kind::moveBranch, {}, segment, left, position};
    }

    friend bool operator==(const FlowPayload&, const FlowPayload&) = default;
};

/// An optional sign and one or more digits, nothing else, within 64 bits.
std::optional<std::int64_t> parseFlowInteger(std::string_view text);
FlowPayload parseFlowPayload(std::string_view text);

std::string addPayload(std::string_view typeName);
/// A main-chain card's payload, which is also its drop-target identity.
std::string mainPayload(int linearIndex);
/// A lane card's payload, which is also its drop-target identity.
std::string branchPayload(int segmentIndex, bool left, int position);
/// A lane row's drop-target identity.
std::string laneIdentity(int segmentIndex, bool left);

}  // namespace fuzzmoor::ui
