#pragma once
// The rig's table of control bindings: MIDI program changes (switches) and
// computer keys to actions, MIDI control changes to continuous targets. A
// plain value: whoever edits it changes a copy and stores the whole map back.
// Boards and pedals are addressed by identity, never by position, so a binding
// follows its board or pedal when that moves, and outlives it when it goes.
//
// Names recorded when a binding is learnt (the hints) are for display only:
// they never decide what a binding addresses, but they count in equality.
//
// The three unions (Action, PedalActionKind, CCTarget) are std::variants whose
// alternatives stand in declaration order; each case's `caseName` is the member
// name it is saved under.
#include "BrellinFuzzmoor/State/KeyModifiers.h"
#include "Platform/Uuid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {
class JsonReader;
class JsonValue;
}  // namespace platform

namespace fuzzmoor {

struct MIDIMap {
    using KeyModifiers = fuzzmoor::KeyModifiers;

    // What a pedal action does on its pedal. The looper kinds act on a looper
    // only, the primary transport on a pedal that has one.
    struct LooperRecordStop {
        static constexpr std::string_view caseName = "looperRecordStop";
        friend bool operator==(const LooperRecordStop&, const LooperRecordStop&) = default;
    };
    struct LooperOverdubToggle {
        static constexpr std::string_view caseName = "looperOverdubToggle";
        friend bool operator==(const LooperOverdubToggle&, const LooperOverdubToggle&) = default;
    };
    struct LooperLoopToggle {
        static constexpr std::string_view caseName = "looperLoopToggle";
        friend bool operator==(const LooperLoopToggle&, const LooperLoopToggle&) = default;
    };
    struct LooperReset {
        static constexpr std::string_view caseName = "looperReset";
        friend bool operator==(const LooperReset&, const LooperReset&) = default;
    };
    struct LooperStop {
        static constexpr std::string_view caseName = "looperStop";
        friend bool operator==(const LooperStop&, const LooperStop&) = default;
    };
    struct LooperCueStop {
        static constexpr std::string_view caseName = "looperCueStop";
        friend bool operator==(const LooperCueStop&, const LooperCueStop&) = default;
    };
    struct LooperReverse {
        static constexpr std::string_view caseName = "looperReverse";
        friend bool operator==(const LooperReverse&, const LooperReverse&) = default;
    };
    struct LooperSyncToggle {
        static constexpr std::string_view caseName = "looperSyncToggle";
        friend bool operator==(const LooperSyncToggle&, const LooperSyncToggle&) = default;
    };
    /// A looper's track button; 0-3 on today's looper, but any number is kept.
    struct LooperTrack {
        static constexpr std::string_view caseName = "looperTrack";
        std::int64_t index = 0;
        friend bool operator==(const LooperTrack&, const LooperTrack&) = default;
    };
    struct PedalPrimaryTransport {
        static constexpr std::string_view caseName = "pedalPrimaryTransport";
        friend bool operator==(const PedalPrimaryTransport&, const PedalPrimaryTransport&) = default;
    };
    using PedalActionKind =
        std::variant<LooperRecordStop, LooperOverdubToggle, LooperLoopToggle, LooperReset, LooperStop, LooperCueStop,
                     LooperReverse, LooperSyncToggle, LooperTrack, PedalPrimaryTransport>;

    // What a switch or key does when it fires.
    struct RigBypass {
        static constexpr std::string_view caseName = "rigBypass";
        friend bool operator==(const RigBypass&, const RigBypass&) = default;
    };
    struct RigMute {
        static constexpr std::string_view caseName = "rigMute";
        friend bool operator==(const RigMute&, const RigMute&) = default;
    };
    struct InputMute {
        static constexpr std::string_view caseName = "inputMute";
        friend bool operator==(const InputMute&, const InputMute&) = default;
    };
    struct AllBoards {
        static constexpr std::string_view caseName = "allBoards";
        friend bool operator==(const AllBoards&, const AllBoards&) = default;
    };
    struct BoardSolo {
        static constexpr std::string_view caseName = "boardSolo";
        platform::Uuid boardID;
        friend bool operator==(const BoardSolo&, const BoardSolo&) = default;
    };
    struct BoardAudible {
        static constexpr std::string_view caseName = "boardAudible";
        platform::Uuid boardID;
        friend bool operator==(const BoardAudible&, const BoardAudible&) = default;
    };
    struct BoardBypass {
        static constexpr std::string_view caseName = "boardBypass";
        platform::Uuid boardID;
        friend bool operator==(const BoardBypass&, const BoardBypass&) = default;
    };
    struct PedalBypass {
        static constexpr std::string_view caseName = "pedalBypass";
        platform::Uuid pedalID;
        friend bool operator==(const PedalBypass&, const PedalBypass&) = default;
    };
    struct PedalAction {
        static constexpr std::string_view caseName = "pedalAction";
        platform::Uuid pedalID;
        PedalActionKind kind;
        friend bool operator==(const PedalAction&, const PedalAction&) = default;
    };
    struct TunerToggle {
        static constexpr std::string_view caseName = "tunerToggle";
        friend bool operator==(const TunerToggle&, const TunerToggle&) = default;
    };
    struct TapTempo {
        static constexpr std::string_view caseName = "tapTempo";
        friend bool operator==(const TapTempo&, const TapTempo&) = default;
    };
    /// A switch or key binding is identified by its action (`==`).
    using Action = std::variant<RigBypass, RigMute, InputMute, AllBoards, BoardSolo, BoardAudible, BoardBypass,
                                PedalBypass, PedalAction, TunerToggle, TapTempo>;

    // What a controller drives.
    /// Position `controlIndex` (from 0) in the pedal's list of continuous
    /// controls; a position past its end addresses nothing.
    struct PedalControl {
        static constexpr std::string_view caseName = "pedalControl";
        platform::Uuid pedalID;
        // No default member initialiser: it would leave CCTarget without a
        // default constructor while MIDIMap is still incomplete. `{}` gives 0.
        std::int64_t controlIndex;
        std::optional<std::string> pedalNameHint;
        std::optional<std::string> controlLabelHint;
        friend bool operator==(const PedalControl&, const PedalControl&) = default;
    };
    /// The board's output level, 0 to 1.
    struct BoardLevel {
        static constexpr std::string_view caseName = "boardLevel";
        platform::Uuid boardID;
        std::optional<std::string> boardLabelHint;
        friend bool operator==(const BoardLevel&, const BoardLevel&) = default;
    };
    /// The rig volume, 0 to 1.
    struct RigVolume {
        static constexpr std::string_view caseName = "rigVolume";
        friend bool operator==(const RigVolume&, const RigVolume&) = default;
    };
    /// `==` compares hints too; a CC binding is identified by `addresses`, which does not.
    using CCTarget = std::variant<PedalControl, BoardLevel, RigVolume>;

    /// A program change, on one channel or any.
    struct SwitchBinding {
        std::uint8_t program = 0;
        /// Counted from 0; absent: any channel.
        std::optional<std::uint8_t> channel;
        Action action;
        std::optional<std::string> displayNameHint;
        friend bool operator==(const SwitchBinding&, const SwitchBinding&) = default;
    };

    /// A control change; the value v (0-127) acts as v / 127, or 1 - v / 127 when inverted.
    struct CCBinding {
        std::uint8_t controller = 0;
        /// Counted from 0; absent: any channel.
        std::optional<std::uint8_t> channel;
        CCTarget target;
        bool inverted = false;
        friend bool operator==(const CCBinding&, const CCBinding&) = default;
    };

    /// A computer key. `key` is one lower-case ASCII letter or digit when it
    /// can fire; any other text is kept as read and never fires.
    struct KeyBinding {
        std::string key;
        KeyModifiers modifiers;
        Action action;
        std::optional<std::string> displayNameHint;
        friend bool operator==(const KeyBinding&, const KeyBinding&) = default;
    };

    // Each list keeps its bindings in the order they were added; nothing here
    // keeps them unique.
    std::vector<SwitchBinding> switches;
    std::vector<CCBinding> ccs;
    std::vector<KeyBinding> keys;

    /// Three empty lists: where the first learnt binding starts from.
    static const MIDIMap empty;

    /// Equal lists, element by element in order: the same bindings in another order differ.
    friend bool operator==(const MIDIMap&, const MIDIMap&) = default;

    /// The saved form (the `midiMap` member of a saved rig). Writes every list,
    /// empty or not, and "inverted" and "modifiers" always; a channel or a
    /// hint is written only when set, never as null.
    platform::JsonValue toJson() const;
    /// Reads the saved form, all or nothing: "switches" and "ccs" are
    /// required, "keys" may be missing or null. Throws platform::JsonError at
    /// the path of the first thing that does not fit (a missing member, a
    /// wrong type, a number outside its field, a malformed UUID, a union
    /// naming no case or two), and then nothing of the map is kept.
    static MIDIMap fromJson(const platform::JsonReader& reader);
};

/// Whether the two targets address the same control: the same pedal and
/// position, the same board, or both the rig volume. Hints never count, and
/// targets of different cases never match, even when they carry one UUID.
bool addresses(const MIDIMap::CCTarget& target, const MIDIMap::CCTarget& other);

// The saved forms of the unions, for records that carry one on its own (the
// older position-addressed map shares the pedal action kinds).
platform::JsonValue toJson(const MIDIMap::Action& action);
platform::JsonValue toJson(const MIDIMap::PedalActionKind& kind);
platform::JsonValue toJson(const MIDIMap::CCTarget& target);
MIDIMap::Action readMIDIAction(const platform::JsonReader& reader);
MIDIMap::PedalActionKind readPedalActionKind(const platform::JsonReader& reader);
MIDIMap::CCTarget readCCTarget(const platform::JsonReader& reader);

}  // namespace fuzzmoor
