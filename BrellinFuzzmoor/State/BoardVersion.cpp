/*
 * Builds dated board copies and converts them to and from JSON. Both ways of making one end in the
 * private constructor, but only the public one rounds the date first. Reading bypasses the
 * rounding, so a stored date of 12.4 s stays 12.4, while a new version made with it holds 12.
 */
#include "BrellinFuzzmoor/State/BoardVersion.h"

#include "BrellinFuzzmoor/State/RecordJson.h"
#include "BrellinFuzzmoor/State/WholeSeconds.h"

#include <string_view>
#include <utility>

namespace fuzzmoor {
namespace {

constexpr std::string_view nameKey = "name";
constexpr std::string_view savedAtKey = "savedAt";
constexpr std::string_view stateKey = "state";

}  // namespace

BoardVersion::BoardVersion(platform::Uuid id, std::string name, platform::JsonDate savedAt, BoardState state)
    : BoardVersion(AsStored{}, id, std::move(name), roundedToWholeSeconds(savedAt), std::move(state)) {}

BoardVersion::BoardVersion(AsStored, platform::Uuid id, std::string name, platform::JsonDate savedAt,
                           BoardState state)
    : _id(id), _name(std::move(name)), _savedAt(savedAt), _state(std::move(state)) {}

platform::JsonValue BoardVersion::toJson() const {
    platform::JsonValue saved = platform::JsonValue::object();
    saved.set(record_json::idKey, _id);
    saved.set(nameKey, _name);
    saved.set(savedAtKey, _savedAt);
    saved.set(stateKey, _state.toJson());
    return saved;
}

BoardVersion BoardVersion::fromJson(const platform::JsonReader& reader) {
    // Reading into locals first fixes the order in which errors surface: id, name, date, then
    // board. Unlike the nested board, which gets a random id when it has none, the version itself
    // must have one.
    platform::Uuid id = reader.readUuid(record_json::idKey);
    std::string name = reader.readString(nameKey);
    const platform::JsonDate savedAt = reader.readDate(savedAtKey);
    return BoardVersion(AsStored{}, id, std::move(name), savedAt, BoardState::fromJson(reader.member(stateKey)));
}

}  // namespace fuzzmoor
