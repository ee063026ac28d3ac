#include "BrellinFuzzmoor/State/FuzzmoorState.h"

#include "BrellinFuzzmoor/State/LegacyMIDIMap.h"
#include "BrellinFuzzmoor/State/RecordJson.h"
#include "Platform/JsonError.h"
#include "Platform/Log.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fuzzmoor {
namespace {

constexpr std::string_view versionKey = "version";
constexpr std::string_view boardsKey = "boards";
constexpr std::string_view midiMapKey = "midiMap";
constexpr std::string_view bpmKey = "bpm";
constexpr std::string_view tempoEnabledKey = "tempoEnabled";
constexpr std::string_view inputSourceKey = "inputSource";
constexpr std::string_view numInputChannelsKey = "numInputChannels";
constexpr std::string_view numOutputChannelsKey = "numOutputChannels";
constexpr std::string_view routersKey = "routers";
constexpr std::string_view preChainKey = "preChain";
constexpr std::string_view postChainKey = "postChain";

// All or nothing: a map read in part would bind some controls and silently
// lose the rest at the next save. A map that reads in neither form is
// dropped, visibly.
std::optional<MIDIMap> readMIDIMap(const platform::JsonReader& reader, const std::vector<BoardState>& boards) {
    const std::optional<platform::JsonReader> found = reader.optionalMember(midiMapKey);
    if (!found) return std::nullopt;
    try {
        return MIDIMap::fromJson(*found);
    } catch (const platform::JsonError& error) {
        try {
            // Older rigs addressed boards and pedals by position: against the
            // boards just read (ids made up for any saved without one), the
            // bindings find the same boards and pedals once the rig is built.
            return LegacyMIDIMap::fromJson(*found).converted(boards);
        } catch (const platform::JsonError&) {
            // The line names what the current form lacks: the form a map
            // should be saved in, whatever form it once had.
        }
        platform::logLine(std::string("[Fuzzmoor] preset: dropping unreadable MIDI map: ") + error.what());
        return std::nullopt;
    }
}

template <typename Record>
void setListIfPresent(platform::JsonValue& saved, std::string_view key,
                      const std::optional<std::vector<Record>>& records) {
    if (records) saved.set(key, record_json::listToJson(*records));
}

}  // namespace

bool FuzzmoorState::hasSameRigContent(const FuzzmoorState& other) const {
    return boards == other.boards && routers == other.routers && midiMap == other.midiMap && bpm == other.bpm &&
           tempoEnabled == other.tempoEnabled && preChain == other.preChain && postChain == other.postChain;
}

FuzzmoorState FuzzmoorState::withPreChain(std::optional<std::vector<PedalState>> chain) const {
    FuzzmoorState copy = *this;
    copy.preChain = std::move(chain);
    return copy;
}

FuzzmoorState FuzzmoorState::withPostChain(std::optional<std::vector<PedalState>> chain) const {
    FuzzmoorState copy = *this;
    copy.postChain = std::move(chain);
    return copy;
}

platform::JsonValue FuzzmoorState::toJson() const {
    platform::JsonValue saved = platform::JsonValue::object();
    saved.set(versionKey, version);
    saved.set(boardsKey, record_json::listToJson(boards));
    if (midiMap) saved.set(midiMapKey, midiMap->toJson());
    saved.setIfPresent(bpmKey, bpm);
    saved.setIfPresent(tempoEnabledKey, tempoEnabled);
    if (inputSource) saved.set(inputSourceKey, inputSource->toJson());
    saved.setIfPresent(numInputChannelsKey, numInputChannels);
    saved.setIfPresent(numOutputChannelsKey, numOutputChannels);
    setListIfPresent(saved, routersKey, routers);
    setListIfPresent(saved, preChainKey, preChain);
    setListIfPresent(saved, postChainKey, postChain);
    return saved;
}

FuzzmoorState FuzzmoorState::fromJson(const platform::JsonReader& reader) {
    FuzzmoorState state;
    // The boards come before the map: an older map addresses them by position
    // and is converted against them.
    state.version = reader.readInt<std::int64_t>(versionKey);
    state.boards = record_json::readList<BoardState>(reader, boardsKey);
    state.midiMap = readMIDIMap(reader, state.boards);
    state.bpm = reader.readOptional<double>(bpmKey);
    state.tempoEnabled = reader.readOptional<bool>(tempoEnabledKey);
    if (const std::optional<platform::JsonReader> source = reader.optionalMember(inputSourceKey))
        state.inputSource = InputSource::fromJson(*source);
    state.numInputChannels = reader.readOptional<std::int64_t>(numInputChannelsKey);
    state.numOutputChannels = reader.readOptional<std::int64_t>(numOutputChannelsKey);
    state.routers = record_json::readOptionalList<ChainRouterState>(reader, routersKey);
    state.preChain = record_json::readOptionalList<PedalState>(reader, preChainKey);
    state.postChain = record_json::readOptionalList<PedalState>(reader, postChainKey);
    return state;
}

}  // namespace fuzzmoor
