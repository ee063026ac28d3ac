/*
 * Builds, copies, compares and serializes the library's rig values. Entries made from live data go
 * through the public constructor, which rounds the date and then delegates to the private one;
 * fromJson calls the private one directly, so a file's date survives unrounded. The three copying
 * methods use the public constructor.
 */
#include "BrellinFuzzmoor/RigLibrary/RigEntry.h"

#include "BrellinFuzzmoor/State/RecordJson.h"
#include "BrellinFuzzmoor/State/WholeSeconds.h"
#include "Platform/JsonReader.h"
#include "Platform/UnicodeText.h"
#include "Platform/WallClock.h"

#include <chrono>
#include <utility>

namespace fuzzmoor {
namespace {

constexpr std::string_view nameKey = "name";
constexpr std::string_view savedAtKey = "savedAt";
constexpr std::string_view sortIndexKey = "sortIndex";
constexpr std::string_view stateKey = "state";

}  // namespace

platform::JsonDate dateNow(const platform::WallClock& clock) {
    return platform::JsonDate(std::chrono::duration<double>(clock.now().secondsSince1970));
}

RigEntry::RigEntry(platform::Uuid id, std::string name, platform::JsonDate savedAt, FuzzmoorState state,
                   std::optional<std::int64_t> sortIndex)
    : RigEntry(AsStored{}, id, std::move(name), roundedToWholeSeconds(savedAt), std::move(state), sortIndex) {}

RigEntry::RigEntry(AsStored, platform::Uuid id, std::string name, platform::JsonDate savedAt, FuzzmoorState state,
                   std::optional<std::int64_t> sortIndex)
    : _id(id), _name(std::move(name)), _savedAt(savedAt), _state(std::move(state)), _sortIndex(sortIndex) {}

// A date read with a fraction loses it here: a stored 10.5 seconds stays 10.5 after fromJson and
// becomes 11 in the copy.
RigEntry RigEntry::reordered(std::optional<std::int64_t> sortIndex) const {
    return RigEntry(_id, _name, _savedAt, _state, sortIndex);
}

RigEntry RigEntry::duplicated(std::string name, platform::JsonDate date) const {
    // Leaving out the last argument drops the place, so the store gives the copy one of its own
    // when it is saved.
    return RigEntry(platform::Uuid::random(), std::move(name), date, _state);
}

RigEntry RigEntry::renamed(std::string name, platform::JsonDate date) const {
    return RigEntry(_id, std::move(name), date, _state, _sortIndex);
}

platform::JsonValue RigEntry::toJson() const {
    platform::JsonValue saved = platform::JsonValue::object();
    saved.set(record_json::idKey, _id);
    saved.set(nameKey, _name);
    saved.set(savedAtKey, _savedAt);
    saved.setIfPresent(sortIndexKey, _sortIndex);
    saved.set(stateKey, _state.toJson());
    return saved;
}

RigEntry RigEntry::fromJson(const platform::JsonReader& reader) {
    const platform::Uuid id = reader.readUuid(record_json::idKey);
    std::string name = reader.readString(nameKey);
    const platform::JsonDate savedAt = reader.readDate(savedAtKey);
    const std::optional<std::int64_t> sortIndex = reader.readOptional<std::int64_t>(sortIndexKey);
    // The simple members are already in locals, so a fault in one of them is thrown before the
    // state is decoded.
    return RigEntry(AsStored{}, id, std::move(name), savedAt, FuzzmoorState::fromJson(reader.member(stateKey)),
                    sortIndex);
}

bool operator==(const RigEntry& a, const RigEntry& b) {
    // The state, a whole tree, is compared last and only when everything else matches.
    return a._id == b._id && a._savedAt == b._savedAt && a._sortIndex == b._sortIndex &&
           platform::canonicallyEqual(a._name, b._name) && a._state == b._state;
}

}  // namespace fuzzmoor
