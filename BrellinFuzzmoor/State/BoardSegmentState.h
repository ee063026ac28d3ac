#pragma once
// One step of a board as a rig saves it: a pedal, a parallel section, a
// stereo split, a stereo unzip, or the merge of the stereo lanes to mono.
// It is the variant of those records, so std::get_if, std::holds_alternative
// and std::visit work on it directly.
#include "BrellinFuzzmoor/State/ParallelSectionState.h"
#include "BrellinFuzzmoor/State/PedalState.h"
#include "BrellinFuzzmoor/State/StereoLanesState.h"
#include "Platform/JsonForward.h"

#include <string_view>
#include <variant>

namespace fuzzmoor {

/// The point where a board's stereo lanes become one again; it carries nothing.
struct MergeToMonoState {
    friend bool operator==(const MergeToMonoState&, const MergeToMonoState&) = default;
};

/// The cases in their saved order; the names are BoardSegmentState::caseName's.
using BoardSegmentCase =
    std::variant<PedalState, ParallelSectionState, StereoSplitState, StereoUnzipState, MergeToMonoState>;

class BoardSegmentState : public BoardSegmentCase {
public:
    using Case = BoardSegmentCase;
    using Case::Case;

    const Case& asCase() const { return *this; }
    Case& asCase() { return *this; }

    /// The saved name of the case: "pedal", "parallel", "stereoSplit",
    /// "stereoUnzip" or "mergeToMono".
    std::string_view caseName() const;

    /// One member named after the case, holding {"_0": payload}, or {} for
    /// the merge.
    platform::JsonValue toJson() const;
    /// Reads the saved form. Exactly one member may name a case (others are
    /// ignored), else a wrongType error at this path whose detail is
    /// "Invalid number of keys found, expected one."; the case's value must be
    /// an object. Throws platform::JsonError naming the member's path.
    static BoardSegmentState fromJson(const platform::JsonReader& reader);

    /// The same case with an equal payload.
    friend bool operator==(const BoardSegmentState&, const BoardSegmentState&) = default;
};

}  // namespace fuzzmoor
