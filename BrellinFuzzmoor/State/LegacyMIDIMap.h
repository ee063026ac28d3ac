#pragma once
// The MIDI map as older rigs saved it: boards and pedals addressed by their
// position in the rig (a board index, and a pedal index counting only the
// board's single-pedal segments) instead of by identity, with no key bindings
// and no input mute. It is only ever read, and is converted into the current
// map against the boards of the same saved rig; the rig is saved in the
// current form the next time it is captured.
//
// The saved form is the current map's, with indexes where the current form
// has UUIDs: the same member names, the same unions (one member naming the
// case), the same pedal action kinds. A map of rig-wide actions and the rig
// volume alone reads as either form.
#include "BrellinFuzzmoor/State/MIDIMap.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {
class JsonReader;
}

namespace fuzzmoor {

struct BoardState;

struct LegacyMIDIMap {
    // Indexes count from 0 and are not checked when read: one that names no
    // board or pedal is dropped by the conversion. The records carry no
    // default member initialisers, as a variant's first case must be
    // default-constructible while this struct is still incomplete; `{}`
    // gives 0 and false.

    using RigBypass = MIDIMap::RigBypass;
    using RigMute = MIDIMap::RigMute;
    using AllBoards = MIDIMap::AllBoards;
    struct BoardSolo {
        static constexpr std::string_view caseName = "boardSolo";
        std::int64_t boardIndex;
        friend bool operator==(const BoardSolo&, const BoardSolo&) = default;
    };
    struct BoardAudible {
        static constexpr std::string_view caseName = "boardAudible";
        std::int64_t boardIndex;
        friend bool operator==(const BoardAudible&, const BoardAudible&) = default;
    };
    struct BoardBypass {
        static constexpr std::string_view caseName = "boardBypass";
        std::int64_t boardIndex;
        friend bool operator==(const BoardBypass&, const BoardBypass&) = default;
    };
    struct PedalBypass {
        static constexpr std::string_view caseName = "pedalBypass";
        std::int64_t boardIndex;
        std::int64_t pedalIndex;
        friend bool operator==(const PedalBypass&, const PedalBypass&) = default;
    };
    struct PedalAction {
        static constexpr std::string_view caseName = "pedalAction";
        std::int64_t boardIndex;
        std::int64_t pedalIndex;
        MIDIMap::PedalActionKind kind;
        friend bool operator==(const PedalAction&, const PedalAction&) = default;
    };
    using TunerToggle = MIDIMap::TunerToggle;
    using TapTempo = MIDIMap::TapTempo;
    using LegacyAction = std::variant<RigBypass, RigMute, AllBoards, BoardSolo, BoardAudible, BoardBypass, PedalBypass,
                                      PedalAction, TunerToggle, TapTempo>;

    struct PedalControl {
        static constexpr std::string_view caseName = "pedalControl";
        std::int64_t boardIndex;
        std::int64_t pedalIndex;
        std::int64_t controlIndex;
        std::optional<std::string> pedalNameHint;
        std::optional<std::string> controlLabelHint;
        friend bool operator==(const PedalControl&, const PedalControl&) = default;
    };
    struct BoardLevel {
        static constexpr std::string_view caseName = "boardLevel";
        std::int64_t boardIndex;
        std::optional<std::string> boardLabelHint;
        friend bool operator==(const BoardLevel&, const BoardLevel&) = default;
    };
    using RigVolume = MIDIMap::RigVolume;
    using LegacyCCTarget = std::variant<PedalControl, BoardLevel, RigVolume>;

    struct LegacySwitchBinding {
        std::uint8_t program;
        std::optional<std::uint8_t> channel;
        LegacyAction action;
        std::optional<std::string> displayNameHint;
        friend bool operator==(const LegacySwitchBinding&, const LegacySwitchBinding&) = default;
    };

    struct LegacyCCBinding {
        std::uint8_t controller;
        std::optional<std::uint8_t> channel;
        LegacyCCTarget target;
        bool inverted;
        friend bool operator==(const LegacyCCBinding&, const LegacyCCBinding&) = default;
    };

    std::vector<LegacySwitchBinding> switches;
    std::vector<LegacyCCBinding> ccs;

    friend bool operator==(const LegacyMIDIMap&, const LegacyMIDIMap&) = default;

    /// Reads the older saved form, all or nothing: "switches" and "ccs" are
    /// required, "inverted" too. Throws platform::JsonError at the path of the
    /// first thing that does not fit, as the current map's reader does.
    static LegacyMIDIMap fromJson(const platform::JsonReader& reader);

    /// The current map these bindings make in a rig of `boards` (in saved
    /// order): each board index becomes that board's id, each pedal index the
    /// id of that pedal among the board's single-pedal segments (pedals inside
    /// sections have no index). A binding whose board or pedal is not there is
    /// left out without a word; the rest keep their order and every other
    /// field, a control index unchecked. Rig-wide actions stay as they are;
    /// none becomes an input mute, and there are no key bindings.
    MIDIMap converted(const std::vector<BoardState>& boards) const;
};

}  // namespace fuzzmoor
