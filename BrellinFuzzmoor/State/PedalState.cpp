/*
 * Turns a pedal record into a JSON object and back. Both directions use the same key constants, so
 * renaming one changes reading and writing together: rigs saved under the old key then fail on a
 * required member and silently lose an optional one. The number lists pass through record_json and
 * each tempo sync entry through TempoSync's own toJson and fromJson.
 */
#include "BrellinFuzzmoor/State/PedalState.h"

#include "BrellinFuzzmoor/State/RecordJson.h"

#include <string_view>

namespace fuzzmoor {
namespace {

constexpr std::string_view typeKey = "type";
constexpr std::string_view knobValuesKey = "knobValues";
constexpr std::string_view switchValuesKey = "switchValues";
constexpr std::string_view sliderValuesKey = "sliderValues";
constexpr std::string_view selectorValuesKey = "selectorValues";
constexpr std::string_view advancedValuesKey = "advancedValues";
constexpr std::string_view bypassKey = "bypass";
constexpr std::string_view tempoSyncKey = "tempoSync";
constexpr std::string_view resourcePathKey = "resourcePath";

// A missing list and a saved empty one both come back empty. A member that is found must still
// read as a list of numbers, so a malformed one fails instead of counting as absent.
std::vector<double> readSecondaryValues(const platform::JsonReader& reader, std::string_view key) {
    const std::optional<platform::JsonReader> found = reader.optionalMember(key);
    return found ? record_json::readNumbers(*found) : std::vector<double>{};
}

}  // namespace

platform::JsonValue PedalState::toJson() const {
    platform::JsonValue saved = platform::JsonValue::object();
    saved.set(record_json::idKey, id);
    saved.set(typeKey, type);
    saved.set(knobValuesKey, record_json::numbersToJson(knobValues));
    saved.set(switchValuesKey, record_json::numbersToJson(switchValues));
    saved.set(sliderValuesKey, record_json::numbersToJson(sliderValues));
    saved.set(selectorValuesKey, record_json::numbersToJson(selectorValues));
    saved.set(advancedValuesKey, record_json::numbersToJson(advancedValues));
    saved.set(bypassKey, bypass);
    // Tests the optional, not the map: an empty map is still written, as {}.
    if (tempoSync) {
        platform::JsonValue settings = platform::JsonValue::object();
        for (const auto& [key, sync] : *tempoSync) settings.set(key, sync.toJson());
        saved.set(tempoSyncKey, std::move(settings));
    }
    saved.setIfPresent(resourcePathKey, resourcePath);
    return saved;
}

PedalState PedalState::fromJson(const platform::JsonReader& reader) {
    PedalState state;
    state.id = record_json::readIdOrRandom(reader);
    state.type = reader.readString(typeKey);
    state.knobValues = record_json::readNumbers(reader.member(knobValuesKey));
    state.switchValues = readSecondaryValues(reader, switchValuesKey);
    state.sliderValues = readSecondaryValues(reader, sliderValuesKey);
    state.selectorValues = readSecondaryValues(reader, selectorValuesKey);
    state.advancedValues = readSecondaryValues(reader, advancedValuesKey);
    // The number is taken as it is, with no check that it is 0 or 1.
    state.bypass = reader.readDouble(bypassKey);
    if (const std::optional<platform::JsonReader> settings = reader.optionalMember(tempoSyncKey)) {
        // Engages the optional before the loop, so a saved {} comes back as an empty map and the
        // loop has a map to fill.
        state.tempoSync.emplace();
        for (const auto& [key, sync] : settings->members()) state.tempoSync->emplace(key, TempoSync::fromJson(sync));
    }
    state.resourcePath = reader.readOptional<std::string>(resourcePathKey);
    return state;
}

}  // namespace fuzzmoor
