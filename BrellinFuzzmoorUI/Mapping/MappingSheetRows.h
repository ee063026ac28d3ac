#pragma once
// What the MIDI mapping sheet lists, apart from any widget: one switch row
// per action a footswitch or a key can fire on the rig, its boards and their
// main-lane pedals, one expression row per continuous target, and the status
// line each row shows for its binding or its learn state.
#include "BrellinFuzzmoor/State/MIDIMap.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fuzzmoor {
class PedalBoard;
}

namespace fuzzmoor::ui {

struct SwitchRowModel {
    std::string id;
    MIDIMap::Action action;
    std::string label;
    friend bool operator==(const SwitchRowModel&, const SwitchRowModel&) = default;
};

struct CCRowModel {
    std::string id;
    MIDIMap::CCTarget target;
    std::string label;
    friend bool operator==(const CCRowModel&, const CCRowModel&) = default;
};

/// The four rig rows, then per board its solo, audible and bypass rows and
/// per main-lane pedal its bypass, its transport (a transport pedal) and the
/// four-track looper's ten actions. A board without a label is named by its
/// bar title ("Board 3").
std::vector<SwitchRowModel> switchRows(const std::vector<std::shared_ptr<PedalBoard>>& boards);

/// "Rig · Volume", then per board its level and every continuous control of
/// every main-lane pedal, by position in ccMappableControls().
std::vector<CCRowModel> ccRows(const std::vector<std::shared_ptr<PedalBoard>>& boards);

inline constexpr const char* listeningForFootswitch = "Listening \u2014 press a footswitch\u2026";
inline constexpr const char* listeningForKey = "Listening \u2014 press a key\u2026";
inline constexpr const char* listeningForExpression = "Listening \u2014 move an expression pedal\u2026";
inline constexpr const char* unassigned = "Unassigned";

/// The prompt while learning, else "PC n · ch c", "Key ⇧Z" joined by " · ", else "Unassigned".
std::string switchStatus(bool learningPC, bool learningKey, const std::optional<MIDIMap::SwitchBinding>& switchBinding,
                         const std::optional<MIDIMap::KeyBinding>& keyBinding);
/// The prompt while learning, else "CC n · ch c · inverted" (the parts it has), else "Unassigned".
std::string ccStatus(bool learning, const std::optional<MIDIMap::CCBinding>& ccBinding);

}  // namespace fuzzmoor::ui
