#pragma once
// A stereo section as a rig saves it: the left and right lanes' pedals and
// the route to the outputs. A split and an unzip save the same fields but
// stay distinct types, so a record of one can never be built as the other.
#include "BrellinFuzzmoor/Board/StereoRoute.h"
#include "BrellinFuzzmoor/State/PedalState.h"
#include "Platform/JsonForward.h"

#include <vector>

namespace fuzzmoor {

template <typename Section>
struct StereoLanesState {
    std::vector<PedalState> left;
    std::vector<PedalState> right;
    StereoRoute route{};

    platform::JsonValue toJson() const;
    /// All three members are required; an unknown `route` fails. Throws
    /// platform::JsonError naming the member's path.
    static StereoLanesState fromJson(const platform::JsonReader& reader);

    friend bool operator==(const StereoLanesState&, const StereoLanesState&) = default;
};

struct StereoSplitSection;
struct StereoUnzipSection;
/// A stereo split: one mono lane fanned out to two.
using StereoSplitState = StereoLanesState<StereoSplitSection>;
/// A stereo unzip: a stereo signal taken apart into its two lanes.
using StereoUnzipState = StereoLanesState<StereoUnzipSection>;

extern template struct StereoLanesState<StereoSplitSection>;
extern template struct StereoLanesState<StereoUnzipSection>;

}  // namespace fuzzmoor
