#pragma once
// A parallel section as a rig saves it: the two branches' pedals and which
// branches sound.
#include "BrellinFuzzmoor/Board/SplitMode.h"
#include "BrellinFuzzmoor/State/PedalState.h"
#include "Platform/JsonForward.h"

#include <vector>

namespace fuzzmoor {

struct ParallelSectionState {
    std::vector<PedalState> branchA;
    std::vector<PedalState> branchB;
    SplitMode mode{};

    platform::JsonValue toJson() const;
    /// All three members are required; an unknown `mode` fails. Throws
    /// platform::JsonError naming the member's path.
    static ParallelSectionState fromJson(const platform::JsonReader& reader);

    friend bool operator==(const ParallelSectionState&, const ParallelSectionState&) = default;
};

}  // namespace fuzzmoor
