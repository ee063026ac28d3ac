#include "BrellinFuzzmoor/State/LegacyMIDIMap.h"

#include "BrellinFuzzmoor/State/MIDIMapFields.h"
#include "Platform/JsonReader.h"

namespace fuzzmoor {

LegacyMIDIMap LegacyMIDIMap::fromJson(const platform::JsonReader& reader) {
    LegacyMIDIMap map;
    map.switches = midimapfields::readList<LegacySwitchBinding>(reader.member("switches"));
    map.ccs = midimapfields::readList<LegacyCCBinding>(reader.member("ccs"));
    return map;
}

}  // namespace fuzzmoor
