#pragma once
// What the mapping strip under a pedal face lists, apart from any widget:
// one row per control or action of the pedal that a control change, a
// program change or a computer key drives, each with its badges, built from
// the rig's MIDI map. The badge kinds and their colours live here too, so
// every view that shows a binding marks it alike.
#include "BrellinFuzzmoor/State/MIDIMap.h"
#include "Platform/Uuid.h"

#include <optional>
#include <string>
#include <vector>

namespace fuzzmoor {
class Pedal;
}

namespace fuzzmoor::ui {

enum class MappingBadgeKind {
    programChange,  ///< a footswitch
    controlChange,  ///< an expression pedal
    key,            ///< a computer key
};

/// sRGB components in 0...1, opaque.
struct BadgeColor {
    double red;
    double green;
    double blue;
    friend bool operator==(const BadgeColor&, const BadgeColor&) = default;
};

BadgeColor mappingBadgeColor(MappingBadgeKind kind);

/// One badge; within a row the ids are "pc", "cc" and "key".
struct PedalMappingBadge {
    std::string id;
    MappingBadgeKind kind{};
    std::string text;
    friend bool operator==(const PedalMappingBadge&, const PedalMappingBadge&) = default;
};

/// One line of the strip: never without a badge.
struct PedalMappingRow {
    std::string id;
    std::string label;
    std::vector<PedalMappingBadge> badges;
    friend bool operator==(const PedalMappingRow&, const PedalMappingRow&) = default;
};

/// The pedal's rows, in this order: one per bound control of
/// ccMappableControls() ("cc-" and its position, the first control change
/// that addresses it), the bypass, the transport of a pedal that has one,
/// and the looper's actions on the four-track looper alone. No map: none.
std::vector<PedalMappingRow> makeMappingRows(const Pedal& pedal, const std::optional<MIDIMap>& map);

/// The badges of one action: the first program change bound to it, then the
/// first key, each when there is one.
std::vector<PedalMappingBadge> switchBadges(const MIDIMap::Action& action,
                                            const std::vector<MIDIMap::SwitchBinding>& switches,
                                            const std::vector<MIDIMap::KeyBinding>& keys);

/// The looper's twelve action rows for the pedal `pedalID`, in the looper's
/// order whatever the order of the map's bindings; only bound ones.
std::vector<PedalMappingRow> looperMappingRows(const platform::Uuid& pedalID, const MIDIMap& map);

/// "Record", "Track C", "Transport"...
std::string actionLabel(const MIDIMap::PedalActionKind& kind);
/// "⌃", "⌥" and "⇧" for the stored modifiers, in that order, then the key upper-cased.
std::string keyLabel(const MIDIMap::KeyBinding& binding);
/// What the stored modifiers mean on this keyboard, for the badges' tooltip.
inline constexpr const char* keySymbolsHelp = "\u2303 Super \u00b7 \u2325 Alt \u00b7 \u21e7 Shift";

}  // namespace fuzzmoor::ui
