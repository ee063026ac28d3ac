/*
 * Turns a pedal and the rig's MIDI map into the plain rows and badges of the strip.
 * makeMappingRows() goes through the pedal's controls, then its bypass, transport and looper
 * actions, and searches the map's binding lists for each. switchBadges() does that search for
 * switch actions, and appendRow() drops a row that came back without a badge. Nothing is kept
 * between calls, so the rows have to be built again once the map has changed.
 */
#include "BrellinFuzzmoorUI/Mapping/MappingRows.h"

#include "BrellinFuzzmoor/Midi/MIDITransportPedal.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoorUI/Faces/FaceContent.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <variant>

namespace fuzzmoor::ui {

namespace {

/// The looper's track letters: "A" to "H", "?" past them.
std::string trackLetter(std::int64_t index) {
    // The index is signed, so the lower bound counts too: 2 gives "C", while -1 and 8 both give
    // "?".
    return index >= 0 && index < 8 ? std::string(1, static_cast<char>('A' + index)) : std::string("?");
}

// Callers may pass an empty badge list for an unbound action; dropping it here keeps the rule that
// a row has at least one badge.
void appendRow(std::vector<PedalMappingRow>& rows, std::string id, std::string label,
               std::vector<PedalMappingBadge> badges) {
    if (!badges.empty()) rows.push_back({std::move(id), std::move(label), std::move(badges)});
}

}  // namespace

BadgeColor mappingBadgeColor(MappingBadgeKind kind) {
    switch (kind) {
    case MappingBadgeKind::programChange: return {0.11, 0.37, 0.65};
    case MappingBadgeKind::controlChange: return {0.33, 0.29, 0.72};
    case MappingBadgeKind::key: return {0.73, 0.46, 0.09};
    }
    // Reached only by a value outside the enumerators; without a default case, compilers can warn
    // when a new kind has no colour.
    return {0.0, 0.0, 0.0};
}

std::string actionLabel(const MIDIMap::PedalActionKind& kind) {
    return std::visit(
        [](const auto& action) -> std::string {
            using Kind = std::decay_t<decltype(action)>;
            // The last branch takes whatever kind has no branch of its own, the primary transport
            // among them, so a kind added to the variant reads "Transport" until it gets one here.
            if constexpr (std::is_same_v<Kind, MIDIMap::LooperTrack>) return "Track " + trackLetter(action.index);
            else if constexpr (std::is_same_v<Kind, MIDIMap::LooperRecordStop>) return "Record";
            else if constexpr (std::is_same_v<Kind, MIDIMap::LooperOverdubToggle>) return "Overdub";
            else if constexpr (std::is_same_v<Kind, MIDIMap::LooperLoopToggle>) return "Loop";
            else if constexpr (std::is_same_v<Kind, MIDIMap::LooperReset>) return "Reset";
            else if constexpr (std::is_same_v<Kind, MIDIMap::LooperStop>) return "Stop";
            else if constexpr (std::is_same_v<Kind, MIDIMap::LooperCueStop>) return "Cue Stop";
            else if constexpr (std::is_same_v<Kind, MIDIMap::LooperReverse>) return "Reverse";
            else if constexpr (std::is_same_v<Kind, MIDIMap::LooperSyncToggle>) return "Sync";
            else return "Transport";
        },
        kind);
}

std::string keyLabel(const MIDIMap::KeyBinding& binding) {
    std::string text;
    if (binding.modifiers.contains(KeyModifiers::control)) text += "\u2303";
    if (binding.modifiers.contains(KeyModifiers::option)) text += "\u2325";
    if (binding.modifiers.contains(KeyModifiers::shift)) text += "\u21e7";
    // Stored keys are ASCII; anything else is kept as it stands.
    for (const char c : binding.key) text += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    return text;
}

std::vector<PedalMappingBadge> switchBadges(const MIDIMap::Action& action,
                                            const std::vector<MIDIMap::SwitchBinding>& switches,
                                            const std::vector<MIDIMap::KeyBinding>& keys) {
    std::vector<PedalMappingBadge> badges;
    // Stopping at the first match keeps the badge ids unique within a row, even when several
    // programs drive the same action. The key loop below does the same.
    for (const MIDIMap::SwitchBinding& binding : switches)
        if (binding.action == action) {
            badges.push_back({"pc", MappingBadgeKind::programChange, "PC" + std::to_string(binding.program)});
            break;
        }
    for (const MIDIMap::KeyBinding& binding : keys)
        if (binding.action == action) {
            badges.push_back({"key", MappingBadgeKind::key, keyLabel(binding)});
            break;
        }
    return badges;
}

std::vector<PedalMappingRow> looperMappingRows(const platform::Uuid& pedalID, const MIDIMap& map) {
    // This array sets the order of the rows; the map's own order has no say in it. Tracks are
    // counted from 0, so LooperTrack{2} becomes "Track C".
    const MIDIMap::PedalActionKind kinds[] = {
        MIDIMap::LooperRecordStop{}, MIDIMap::LooperOverdubToggle{}, MIDIMap::LooperLoopToggle{},
        MIDIMap::LooperStop{},       MIDIMap::LooperCueStop{},       MIDIMap::LooperReverse{},
        MIDIMap::LooperSyncToggle{}, MIDIMap::LooperReset{},         MIDIMap::LooperTrack{0},
        MIDIMap::LooperTrack{1},     MIDIMap::LooperTrack{2},        MIDIMap::LooperTrack{3},
    };
    std::vector<PedalMappingRow> rows;
    for (const MIDIMap::PedalActionKind& kind : kinds) {
        const std::string label = actionLabel(kind);
        // The row id is made from the label, as in "la-Cue Stop", so two kinds with the same label
        // would share an id.
        appendRow(rows, "la-" + label, label,
                  switchBadges(MIDIMap::PedalAction{pedalID, kind}, map.switches, map.keys));
    }
    return rows;
}

std::vector<PedalMappingRow> makeMappingRows(const Pedal& pedal, const std::optional<MIDIMap>& map) {
    std::vector<PedalMappingRow> rows;
    if (!map) return rows;

    const std::vector<PedalControl> controls = pedal.ccMappableControls();
    for (std::size_t i = 0; i < controls.size(); ++i) {
        // A control is known to the map by its position in ccMappableControls(), so reordering
        // that list would point existing bindings at other controls.
        const MIDIMap::CCTarget target =
            MIDIMap::PedalControl{pedal.id(), static_cast<std::int64_t>(i), std::nullopt, std::nullopt};
        for (const MIDIMap::CCBinding& binding : map->ccs)
            if (addresses(binding.target, target)) {
                // The id keeps the control's position, not the row's: with controls 0 and 2 bound,
                // the ids are "cc-0" and "cc-2".
                rows.push_back({"cc-" + std::to_string(i), controls[i].label,
                                {{"cc", MappingBadgeKind::controlChange, "CC" + std::to_string(binding.controller)}}});
                // One row per control: a second controller bound to the same control would
                // otherwise add another row with the same id.
                break;
            }
    }

    appendRow(rows, "bypass", "Bypass", switchBadges(MIDIMap::PedalBypass{pedal.id()}, map->switches, map->keys));

    // The cast gives null for a pedal without the transport interface, and the row is then
    // skipped.
    if (const auto* transport = dynamic_cast<const MIDITransportPedal*>(&pedal))
        appendRow(rows, "transport", transport->midiTransportName(),
                  switchBadges(MIDIMap::PedalAction{pedal.id(), MIDIMap::PedalPrimaryTransport{}}, map->switches,
                               map->keys));

    // The returned vector lives until the loop ends, so its rows can be moved out instead of
    // copied.
    if (faceContentOf(pedal) == FaceContent::looper)
        for (PedalMappingRow& row : looperMappingRows(pedal.id(), *map)) rows.push_back(std::move(row));
    return rows;
}

}  // namespace fuzzmoor::ui
