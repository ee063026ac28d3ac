#include "BrellinFuzzmoor/State/LegacyMIDIMap.h"

#include "BrellinFuzzmoor/State/BoardState.h"
#include "BrellinFuzzmoor/State/MIDIMapFields.h"
#include "Platform/JsonReader.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace fuzzmoor {
namespace {

// Where the older form's positions land among the boards of the same rig.
class Positions {
public:
    explicit Positions(const std::vector<BoardState>& boards) : _boards(boards) {}

    const BoardState* board(std::int64_t index) const {
        if (index < 0 || static_cast<std::size_t>(index) >= _boards.size()) return nullptr;
        return &_boards[static_cast<std::size_t>(index)];
    }

    std::optional<platform::Uuid> boardID(std::int64_t index) const {
        if (const BoardState* found = board(index)) return found->id;
        return std::nullopt;
    }

    // The older form knew a board as a plain pedal list, so only the
    // single-pedal segments are counted; pedals inside sections were added
    // after it and cannot be named by it.
    std::optional<platform::Uuid> pedalID(std::int64_t boardIndex, std::int64_t pedalIndex) const {
        const BoardState* found = board(boardIndex);
        if (found == nullptr || pedalIndex < 0) return std::nullopt;
        std::int64_t position = 0;
        for (const BoardSegmentState& segment : found->segments) {
            const PedalState* pedal = std::get_if<PedalState>(&segment.asCase());
            if (pedal == nullptr) continue;
            if (position == pedalIndex) return pedal->id;
            ++position;
        }
        return std::nullopt;
    }

private:
    const std::vector<BoardState>& _boards;
};

// Each visitor answers the current form's case, or nothing when the position
// names no board or pedal of the rig.
struct ConvertAction {
    const Positions& at;

    // The rig-wide cases are the current form's own.
    template <typename RigWide>
    std::optional<MIDIMap::Action> operator()(const RigWide& action) const {
        return MIDIMap::Action(action);
    }
    std::optional<MIDIMap::Action> operator()(const LegacyMIDIMap::BoardSolo& action) const {
        return onBoard<MIDIMap::BoardSolo>(action.boardIndex);
    }
    std::optional<MIDIMap::Action> operator()(const LegacyMIDIMap::BoardAudible& action) const {
        return onBoard<MIDIMap::BoardAudible>(action.boardIndex);
    }
    std::optional<MIDIMap::Action> operator()(const LegacyMIDIMap::BoardBypass& action) const {
        return onBoard<MIDIMap::BoardBypass>(action.boardIndex);
    }
    std::optional<MIDIMap::Action> operator()(const LegacyMIDIMap::PedalBypass& action) const {
        if (const auto id = at.pedalID(action.boardIndex, action.pedalIndex)) return MIDIMap::PedalBypass{*id};
        return std::nullopt;
    }
    std::optional<MIDIMap::Action> operator()(const LegacyMIDIMap::PedalAction& action) const {
        if (const auto id = at.pedalID(action.boardIndex, action.pedalIndex))
            return MIDIMap::PedalAction{*id, action.kind};
        return std::nullopt;
    }

    template <typename Case>
    std::optional<MIDIMap::Action> onBoard(std::int64_t boardIndex) const {
        if (const auto id = at.boardID(boardIndex)) return Case{*id};
        return std::nullopt;
    }
};

struct ConvertTarget {
    const Positions& at;

    std::optional<MIDIMap::CCTarget> operator()(const LegacyMIDIMap::PedalControl& target) const {
        const auto id = at.pedalID(target.boardIndex, target.pedalIndex);
        if (!id) return std::nullopt;
        // Not checked against the pedal's controls: a position past their end
        // addresses nothing in the current form either.
        return MIDIMap::PedalControl{*id, target.controlIndex, target.pedalNameHint, target.controlLabelHint};
    }
    std::optional<MIDIMap::CCTarget> operator()(const LegacyMIDIMap::BoardLevel& target) const {
        if (const auto id = at.boardID(target.boardIndex)) return MIDIMap::BoardLevel{*id, target.boardLabelHint};
        return std::nullopt;
    }
    std::optional<MIDIMap::CCTarget> operator()(const LegacyMIDIMap::RigVolume& target) const {
        return MIDIMap::CCTarget(target);
    }
};

// A binding whose case names nothing of the rig is dropped.
std::optional<MIDIMap::SwitchBinding> convertBinding(const LegacyMIDIMap::LegacySwitchBinding& legacy,
                                                     const Positions& at) {
    std::optional<MIDIMap::Action> action = std::visit(ConvertAction{at}, legacy.action);
    if (!action) return std::nullopt;
    return MIDIMap::SwitchBinding{legacy.program, legacy.channel, std::move(*action), legacy.displayNameHint};
}

std::optional<MIDIMap::CCBinding> convertBinding(const LegacyMIDIMap::LegacyCCBinding& legacy, const Positions& at) {
    std::optional<MIDIMap::CCTarget> target = std::visit(ConvertTarget{at}, legacy.target);
    if (!target) return std::nullopt;
    return MIDIMap::CCBinding{legacy.controller, legacy.channel, std::move(*target), legacy.inverted};
}

// The converted bindings in the legacy list's order.
template <typename Binding, typename LegacyBinding>
std::vector<Binding> convertEach(const std::vector<LegacyBinding>& legacy, const Positions& at) {
    std::vector<Binding> bindings;
    bindings.reserve(legacy.size());
    for (const LegacyBinding& binding : legacy)
        if (std::optional<Binding> converted = convertBinding(binding, at)) bindings.push_back(std::move(*converted));
    return bindings;
}

}  // namespace

LegacyMIDIMap LegacyMIDIMap::fromJson(const platform::JsonReader& reader) {
    LegacyMIDIMap map;
    map.switches = midimapfields::readList<LegacySwitchBinding>(reader.member("switches"));
    map.ccs = midimapfields::readList<LegacyCCBinding>(reader.member("ccs"));
    return map;
}

MIDIMap LegacyMIDIMap::converted(const std::vector<BoardState>& boards) const {
    const Positions at(boards);
    MIDIMap map;
    map.switches = convertEach<MIDIMap::SwitchBinding>(switches, at);
    map.ccs = convertEach<MIDIMap::CCBinding>(ccs, at);
    return map;
}

}  // namespace fuzzmoor
