/*
 * Saves a parallel section as two pedal lists and the raw value of its split mode, and reads it
 * back through the same three member names.
 */
#include "BrellinFuzzmoor/State/ParallelSectionState.h"

#include "BrellinFuzzmoor/State/RecordJson.h"

#include <string_view>

namespace fuzzmoor {
namespace {

constexpr std::string_view branchAKey = "branchA";
constexpr std::string_view branchBKey = "branchB";
constexpr std::string_view modeKey = "mode";

}  // namespace

platform::JsonValue ParallelSectionState::toJson() const {
    platform::JsonValue saved = platform::JsonValue::object();
    saved.set(branchAKey, record_json::listToJson(branchA));
    saved.set(branchBKey, record_json::listToJson(branchB));
    // SplitMode's raw values are part of the saved format: changing one changes how existing saves
    // read, as fromJson maps them back through splitModeFromRawValue.
    saved.set(modeKey, rawValue(mode));
    return saved;
}

ParallelSectionState ParallelSectionState::fromJson(const platform::JsonReader& reader) {
    ParallelSectionState state;
    state.branchA = record_json::readList<PedalState>(reader, branchAKey);
    state.branchB = record_json::readList<PedalState>(reader, branchBKey);
    state.mode = record_json::readRawValue<SplitMode>(reader, modeKey, splitModeFromRawValue, "a split mode");
    return state;
}

}  // namespace fuzzmoor
