#pragma once
// One board as a rig saves it: its identity, its label and its segments in
// signal order. Boards saved before sections existed hold a plain pedal list
// ("pedals"); that form is still read, never written.
#include "BrellinFuzzmoor/State/BoardSegmentState.h"
#include "BrellinFuzzmoor/State/PedalState.h"
#include "Platform/JsonForward.h"
#include "Platform/Uuid.h"

#include <string>
#include <vector>

namespace fuzzmoor {

struct BoardState {
    platform::Uuid id;
    std::string label;
    std::vector<BoardSegmentState> segments;

    /// A board of one `pedal` segment per pedal, in order.
    static BoardState fromPedals(platform::Uuid id, std::string label, const std::vector<PedalState>& pedals);

    /// The pedals of the `pedal` segments in segment order; pedals inside
    /// sections are not among them.
    std::vector<PedalState> pedals() const;

    /// Writes `id`, `label` and `segments`.
    platform::JsonValue toJson() const;
    /// Reads the saved form: a missing `id` becomes a new random one; a
    /// present `segments` wins, else `pedals` gives one pedal segment each,
    /// else an invalidValue error at the board's `segments` whose detail is
    /// "BoardState requires either 'segments' or legacy 'pedals'.". Throws
    /// platform::JsonError naming the member's path.
    static BoardState fromJson(const platform::JsonReader& reader);

    friend bool operator==(const BoardState&, const BoardState&) = default;
};

}  // namespace fuzzmoor
