/*
 * Saves an A/B router as one flat object and reads it back. Both chains are lists of plain pedals,
 * not board segments, so a chain cannot hold a parallel section or a stereo split.
 */
#include "BrellinFuzzmoor/State/ChainRouterState.h"

#include "BrellinFuzzmoor/State/RecordJson.h"

#include <string_view>

namespace fuzzmoor {
namespace {

constexpr std::string_view boardAKey = "boardA";
constexpr std::string_view boardBKey = "boardB";
constexpr std::string_view branchAKey = "branchA";
constexpr std::string_view branchBKey = "branchB";
constexpr std::string_view mergerLevelAKey = "mergerLevelA";
constexpr std::string_view mergerLevelBKey = "mergerLevelB";

}  // namespace

platform::JsonValue ChainRouterState::toJson() const {
    platform::JsonValue saved = platform::JsonValue::object();
    // An empty chain is still written, since fromJson requires both lists even when they have no
    // pedals.
    saved.set(boardAKey, record_json::listToJson(boardA));
    saved.set(boardBKey, record_json::listToJson(boardB));
    saved.set(branchAKey, branchA);
    saved.set(branchBKey, branchB);
    saved.set(mergerLevelAKey, mergerLevelA);
    saved.set(mergerLevelBKey, mergerLevelB);
    return saved;
}

ChainRouterState ChainRouterState::fromJson(const platform::JsonReader& reader) {
    ChainRouterState state;
    state.boardA = record_json::readList<PedalState>(reader, boardAKey);
    state.boardB = record_json::readList<PedalState>(reader, boardBKey);
    // The enables stay doubles with no range check or rounding here, so 0.5 is kept as 0.5. A
    // throw at any read discards the partly filled state.
    state.branchA = reader.readDouble(branchAKey);
    state.branchB = reader.readDouble(branchBKey);
    state.mergerLevelA = reader.readDouble(mergerLevelAKey);
    state.mergerLevelB = reader.readDouble(mergerLevelBKey);
    return state;
}

}  // namespace fuzzmoor
