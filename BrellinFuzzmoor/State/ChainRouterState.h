#pragma once
// An A/B router as a rig saves it: the pedals of its two chains and the
// values of its splitter's enables and its merger's levels.
#include "BrellinFuzzmoor/State/PedalState.h"
#include "Platform/JsonForward.h"

#include <vector>

namespace fuzzmoor {

struct ChainRouterState {
    std::vector<PedalState> boardA;
    std::vector<PedalState> boardB;
    /// The splitter's branch enables.
    double branchA{};
    double branchB{};
    double mergerLevelA{};
    double mergerLevelB{};

    platform::JsonValue toJson() const;
    /// All six members are required. Throws platform::JsonError naming the
    /// member's path.
    static ChainRouterState fromJson(const platform::JsonReader& reader);

    friend bool operator==(const ChainRouterState&, const ChainRouterState&) = default;
};

}  // namespace fuzzmoor
