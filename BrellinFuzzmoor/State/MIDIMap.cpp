/*
 * Converts the binding table to JSON and back, and decides when two controller targets are the
 * same. Both directions run through the one field table behind recordJson and readValue, so a
 * binding's fields are written and looked up under the same names; only the three list names are
 * spelled here. Reading fills a local map, so an exception part way leaves the caller no half-read
 * one.
 */
#include "BrellinFuzzmoor/State/MIDIMap.h"

#include "BrellinFuzzmoor/State/MIDIMapFields.h"
#include "Platform/JsonReader.h"
#include "Platform/JsonValue.h"

#include <type_traits>
#include <utility>

namespace fuzzmoor {

const MIDIMap MIDIMap::empty{};

namespace {

using midimapfields::readList;
using midimapfields::readValue;
using midimapfields::recordJson;
using midimapfields::valueJson;

// An empty list still yields an array, which fromJson relies on because it requires "switches" and
// "ccs".
template <typename Binding>
platform::JsonValue listJson(const std::vector<Binding>& bindings) {
    platform::JsonValue list = platform::JsonValue::array();
    for (const Binding& binding : bindings) list.push(recordJson(binding));
    return list;
}

// Renaming "switches" or "ccs" would make existing saves fail to read; renaming "keys" would
// silently drop their key bindings, since that member is optional.
constexpr std::string_view switchesKey = "switches";
constexpr std::string_view ccsKey = "ccs";
constexpr std::string_view keysKey = "keys";

}  // namespace

bool addresses(const MIDIMap::CCTarget& target, const MIDIMap::CCTarget& other) {
    if (const auto* control = std::get_if<MIDIMap::PedalControl>(&target)) {
        const auto* otherControl = std::get_if<MIDIMap::PedalControl>(&other);
        // The pointer is null when the cases differ, so it must be tested first. Control 2 of one
        // pedal matches itself under another name hint, but not control 3.
        return otherControl && control->pedalID == otherControl->pedalID &&
               control->controlIndex == otherControl->controlIndex;
    }
    if (const auto* level = std::get_if<MIDIMap::BoardLevel>(&target)) {
        const auto* otherLevel = std::get_if<MIDIMap::BoardLevel>(&other);
        return otherLevel && level->boardID == otherLevel->boardID;
    }
    // A case added to CCTarget without its own branch above would end here and never match, even
    // against itself.
    return std::holds_alternative<MIDIMap::RigVolume>(target) && std::holds_alternative<MIDIMap::RigVolume>(other);
}

platform::JsonValue toJson(const MIDIMap::Action& action) { return valueJson(action); }
platform::JsonValue toJson(const MIDIMap::PedalActionKind& kind) { return valueJson(kind); }
platform::JsonValue toJson(const MIDIMap::CCTarget& target) { return valueJson(target); }

MIDIMap::Action readMIDIAction(const platform::JsonReader& reader) { return readValue<MIDIMap::Action>(reader); }
MIDIMap::PedalActionKind readPedalActionKind(const platform::JsonReader& reader) {
    return readValue<MIDIMap::PedalActionKind>(reader);
}
MIDIMap::CCTarget readCCTarget(const platform::JsonReader& reader) { return readValue<MIDIMap::CCTarget>(reader); }

platform::JsonValue MIDIMap::toJson() const {
    platform::JsonValue object = platform::JsonValue::object();
    object.set(switchesKey, listJson(switches));
    object.set(ccsKey, listJson(ccs));
    object.set(keysKey, listJson(keys));
    return object;
}

MIDIMap MIDIMap::fromJson(const platform::JsonReader& reader) {
    MIDIMap map;
    map.switches = readList<SwitchBinding>(reader.member(switchesKey));
    map.ccs = readList<CCBinding>(reader.member(ccsKey));
    // Maps saved before key bindings existed have no "keys".
    if (const auto keyList = reader.optionalMember(keysKey)) map.keys = readList<KeyBinding>(*keyList);
    return map;
}

}  // namespace fuzzmoor
