#pragma once
// A whole rig as it is saved, recalled, compared and kept for undo: its
// boards, routers, pre- and post-board chains, tempo, input and channel
// layout. A plain value: copying it copies the whole tree, and nothing in it
// refers to a live object, so any thread may make, compare, write or read one.
#include "BrellinFuzzmoor/Board/InputSource.h"
#include "BrellinFuzzmoor/State/BoardState.h"
#include "BrellinFuzzmoor/State/ChainRouterState.h"
#include "BrellinFuzzmoor/State/FormatVersion.h"
#include "BrellinFuzzmoor/State/MIDIMap.h"
#include "BrellinFuzzmoor/State/PedalState.h"
#include "Platform/JsonForward.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace fuzzmoor {

struct FuzzmoorState {
    /// The format the record was saved in; reading accepts any integer, and
    /// loading refuses one above presetFormatVersion.
    std::int64_t version{};
    std::vector<BoardState> boards;
    /// The rig's MIDI and key bindings.
    std::optional<MIDIMap> midiMap;
    /// Beats per minute of the rig's clock.
    std::optional<double> bpm;
    /// Whether tempo-synced parameters follow the tempo.
    std::optional<bool> tempoEnabled;
    std::optional<InputSource> inputSource;
    std::optional<std::int64_t> numInputChannels;
    std::optional<std::int64_t> numOutputChannels;
    std::optional<std::vector<ChainRouterState>> routers;
    std::optional<std::vector<PedalState>> preChain;
    std::optional<std::vector<PedalState>> postChain;

    /// Whether the two rigs sound and respond alike: everything but `version`,
    /// the input source and the channel counts, so that a new input or
    /// channel layout alone is no edit of the rig.
    bool hasSameRigContent(const FuzzmoorState& other) const;

    /// A copy with this pre-board chain (or none); every other field unchanged.
    FuzzmoorState withPreChain(std::optional<std::vector<PedalState>> chain) const;
    /// A copy with this post-board chain (or none); every other field unchanged.
    FuzzmoorState withPostChain(std::optional<std::vector<PedalState>> chain) const;

    /// The saved form; absent optionals are left out. platform::serializeJson
    /// of it fails with notFinite, naming the member, when a number is NaN or
    /// infinite.
    platform::JsonValue toJson() const;
    /// Reads the saved form: `version` and `boards` are required, the rest is
    /// optional, and an optional member that is there but does not read fails
    /// the whole record, except the MIDI map: one that does not read is read
    /// in the older position-addressed form and converted against `boards`;
    /// one that reads in neither form is dropped with a log line naming the
    /// current form's error, and the rig reads without it. Throws
    /// platform::JsonError naming the member's path.
    static FuzzmoorState fromJson(const platform::JsonReader& reader);

    /// Every field; a NaN anywhere makes a record unequal to itself.
    friend bool operator==(const FuzzmoorState&, const FuzzmoorState&) = default;
};

}  // namespace fuzzmoor
