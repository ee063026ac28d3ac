// The controller's dispatch: program and control changes through the rig's
// map to the coordinator's actions, board levels, pedal controls and the rig
// volume. Every toggle takes its new state from the node or the coordinator
// as it is when the message is handled, so a change made on screen meanwhile
// is respected.
#include "BrellinFuzzmoor/Midi/MIDIController.h"

#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Midi/LooperTransport.h"
#include "BrellinFuzzmoor/Midi/MIDITransportPedal.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "Platform/MainExecutor.h"

#include <algorithm>
#include <cassert>
#include <type_traits>
#include <vector>

namespace fuzzmoor {

namespace {

template <class... Cases>
struct Overloaded : Cases... {
    using Cases::operator()...;
};

bool matchesChannel(const std::optional<std::uint8_t>& bound, std::uint8_t channel) {
    return !bound || *bound == channel;
}

/// The bindings of one list of the map that match, in map order, copied out
/// in one look at the map as it is now: an action that edits the map does not
/// change which bindings this message runs, and a large map is not copied
/// whole for every message.
template <class Binding, class Matches>
std::vector<Binding> matchingBindings(const Fuzzmoor& fuzzmoor, std::vector<Binding> MIDIMap::*list,
                                      const Matches& matches) {
    return fuzzmoor.midiMap.read([&](const std::optional<MIDIMap>& map) {
        std::vector<Binding> found;
        if (!map) return found;
        const std::vector<Binding>& bindings = *map.*list;
        found.reserve(std::size_t(std::count_if(bindings.begin(), bindings.end(), matches)));
        for (const Binding& binding : bindings)
            if (matches(binding)) found.push_back(binding);
        return found;
    });
}

/// Flag nodes count as set at 0.5 or above; toggles write exactly 0 or 1.
void flip(brellin::UIParamNode& node) { node.update(node.value() < 0.5 ? 1.0 : 0.0); }

using Boards = std::vector<std::shared_ptr<PedalBoard>>;

// Look-ups by id over one snapshot of the coordinator's boards: the first
// board, and the first pedal scanning the boards and their pedals in order.
const std::shared_ptr<PedalBoard>* boardIn(const Boards& boards, const platform::Uuid& id) {
    for (const auto& board : boards)
        if (board->id() == id) return &board;
    return nullptr;
}

const std::shared_ptr<Pedal>* pedalIn(const Boards& boards, const platform::Uuid& id) {
    for (const auto& board : boards)
        for (const auto& pedal : board->pedals())
            if (pedal->id() == id) return &pedal;
    return nullptr;
}

/// A pedal control's node and range, and the pedal, without the hints.
struct FoundControl {
    const Pedal* pedal;
    PedalControl control;
};

std::optional<FoundControl> controlIn(const Boards& boards, const MIDIMap::PedalControl& target) {
    const auto* pedal = pedalIn(boards, target.pedalID);
    if (!pedal) return std::nullopt;
    std::optional<PedalControl> control = (*pedal)->ccMappableControl(target.controlIndex);
    if (!control) return std::nullopt;
    return FoundControl{pedal->get(), std::move(*control)};
}

/// What `lookup` finds by `id` among the boards of the coordinator, while it lives.
template <class Lookup>
auto inLiveRig(const std::weak_ptr<Fuzzmoor>& coordinator, const platform::Uuid& id, const Lookup& lookup)
    -> std::remove_cvref_t<decltype(*lookup(Boards{}, id))> {
    const auto fuzzmoor = coordinator.lock();
    if (!fuzzmoor) return nullptr;
    const Boards boards = fuzzmoor->boards.get();
    const auto* found = lookup(boards, id);
    return found ? *found : nullptr;
}

}  // namespace

std::shared_ptr<PedalBoard> MIDIController::findBoard(const platform::Uuid& id) const {
    return inLiveRig(_fuzzmoor, id, boardIn);
}

std::shared_ptr<Pedal> MIDIController::findPedal(const platform::Uuid& id) const {
    return inLiveRig(_fuzzmoor, id, pedalIn);
}

void MIDIController::dispatchProgramChange(std::uint8_t program, std::uint8_t channel) {
    assert(platform::isMainThread());
    const auto fuzzmoor = _fuzzmoor.lock();
    if (!fuzzmoor) return;
    const std::vector<MIDIMap::SwitchBinding> matching =
        matchingBindings(*fuzzmoor, &MIDIMap::switches, [&](const MIDIMap::SwitchBinding& binding) {
            return binding.program == program && matchesChannel(binding.channel, channel);
        });
    for (const MIDIMap::SwitchBinding& binding : matching) performAction(binding.action);
}

void MIDIController::dispatchControlChange(std::uint8_t controller, std::uint8_t channel, std::uint8_t value) {
    assert(platform::isMainThread());
    const auto fuzzmoor = _fuzzmoor.lock();
    if (!fuzzmoor) return;
    const std::vector<MIDIMap::CCBinding> matching =
        matchingBindings(*fuzzmoor, &MIDIMap::ccs, [&](const MIDIMap::CCBinding& binding) {
            return binding.controller == controller && matchesChannel(binding.channel, channel);
        });
    if (matching.empty()) return;
    // Writing a node changes no board or pedal, so one snapshot serves every binding.
    const Boards boards = fuzzmoor->boards.get();
    const double v = double(value) / 127.0;
    for (const MIDIMap::CCBinding& binding : matching) {
        const double x = binding.inverted ? 1.0 - v : v;
        std::visit(Overloaded{
                       [&](const MIDIMap::RigVolume&) { fuzzmoor->setRigVolume(x); },
                       [&](const MIDIMap::BoardLevel& level) {
                           const auto* board = boardIn(boards, level.boardID);
                           if (!board) return;
                           const auto& node = (*board)->outputStageNodes().masterGainNode;
                           if (node) node->update(boardLevelRange.lower + x * (boardLevelRange.upper - boardLevelRange.lower));
                       },
                       [&](const MIDIMap::PedalControl& target) {
                           const std::optional<FoundControl> found = controlIn(boards, target);
                           if (!found) return;
                           // A time or rate that follows the tempo does not follow the controller.
                           if (found->pedal->isNodeTempoSynced(found->control.node)) return;
                           // Nothing is clamped: the range is the control's own.
                           const PedalRange& range = found->control.range;
                           found->control.node->update(range.lower + x * (range.upper - range.lower));
                       },
                   },
                   binding.target);
    }
}

std::optional<MIDIController::ResolvedCC> MIDIController::resolveCC(const MIDIMap::CCTarget& target) const {
    assert(platform::isMainThread());
    const auto fuzzmoor = _fuzzmoor.lock();
    if (!fuzzmoor) return std::nullopt;
    const Boards boards = fuzzmoor->boards.get();
    return std::visit(
        Overloaded{
            [](const MIDIMap::RigVolume&) -> std::optional<ResolvedCC> { return std::nullopt; },
            [&](const MIDIMap::BoardLevel& level) -> std::optional<ResolvedCC> {
                const auto* board = boardIn(boards, level.boardID);
                if (!board) return std::nullopt;
                const auto& node = (*board)->outputStageNodes().masterGainNode;
                if (!node) return std::nullopt;
                return ResolvedCC{node, boardLevelRange, MIDIMap::BoardLevel{level.boardID, (*board)->label()}};
            },
            [&](const MIDIMap::PedalControl& control) -> std::optional<ResolvedCC> {
                std::optional<FoundControl> found = controlIn(boards, control);
                if (!found) return std::nullopt;
                PedalControl& c = found->control;
                return ResolvedCC{std::move(c.node), c.range,
                                  MIDIMap::PedalControl{control.pedalID, control.controlIndex,
                                                        found->pedal->displayName(), std::move(c.label)}};
            },
        },
        target);
}

void MIDIController::performAction(const MIDIMap::Action& action) {
    assert(platform::isMainThread());
    const auto fuzzmoor = _fuzzmoor.lock();
    if (!fuzzmoor) return;
    Fuzzmoor& rig = *fuzzmoor;
    std::visit(Overloaded{
                   [&](const MIDIMap::BoardSolo& a) {
                       if (const auto board = findBoard(a.boardID)) rig.selectBoard(board, boardActionCrossfade);
                   },
                   [&](const MIDIMap::BoardAudible& a) {
                       if (const auto board = findBoard(a.boardID))
                           rig.setBoardAudible(board, !rig.isBoardAudible(board), boardActionCrossfade);
                   },
                   [&](const MIDIMap::BoardBypass& a) {
                       if (const auto board = findBoard(a.boardID))
                           rig.setBoardBypassed(board, !rig.isBoardBypassed(board));
                   },
                   [&](const MIDIMap::PedalBypass& a) {
                       if (const auto pedal = findPedal(a.pedalID)) flip(*pedal->bypassNode());
                   },
                   [&](const MIDIMap::PedalAction& a) {
                       if (const auto pedal = findPedal(a.pedalID)) performPedalAction(a.kind, *pedal);
                   },
                   [&](const MIDIMap::RigBypass&) { rig.toggleRigBypassed(); },
                   [&](const MIDIMap::RigMute&) { rig.toggleRigMuted(); },
                   [&](const MIDIMap::InputMute&) { rig.setInputMuted(!rig.inputMuted.get()); },
                   [&](const MIDIMap::AllBoards&) { rig.selectAllBoards(boardActionCrossfade); },
                   [&](const MIDIMap::TunerToggle&) { rig.toggleTunerEngaged(); },
                   [&](const MIDIMap::TapTempo&) { rig.tapTempo(); },
               },
               action);
}

void MIDIController::performPedalAction(const MIDIMap::PedalActionKind& kind, Pedal& pedal) {
    assert(platform::isMainThread());
    if (std::holds_alternative<MIDIMap::PedalPrimaryTransport>(kind)) {
        if (auto* transport = dynamic_cast<MIDITransportPedal*>(&pedal)) transport->toggleMIDITransport();
        return;
    }
    // Every other kind drives a looper, and nothing else.
    auto* looper = dynamic_cast<LooperTransport*>(&pedal);
    if (!looper) return;
    std::visit(Overloaded{
                   // Overdub is the main footswitch too: the looper's state decides what a press does.
                   [&](const MIDIMap::LooperRecordStop&) { looper->pressLoop(); },
                   [&](const MIDIMap::LooperOverdubToggle&) { looper->pressLoop(); },
                   [&](const MIDIMap::LooperLoopToggle&) { flip(*looper->loopOnNode()); },
                   [&](const MIDIMap::LooperReset&) { looper->resetLoop(); },
                   [&](const MIDIMap::LooperStop&) { looper->stopPlayback(); },
                   [&](const MIDIMap::LooperCueStop&) { looper->toggleStopAtLoopEnd(); },
                   [&](const MIDIMap::LooperReverse&) { looper->toggleReverse(); },
                   [&](const MIDIMap::LooperSyncToggle&) {
                       brellin::UIParamNode& node = *looper->syncToBeatNode();
                       node.update(looper->syncToTempoSwitch().nextValue(node.value()));
                   },
                   [&](const MIDIMap::LooperTrack& track) {
                       if (track.index < 0 || track.index >= LooperTransport::trackCount) return;
                       if (!looper->hasTrackBuffers()) return;
                       const int index = int(track.index);
                       if (looper->selectedTrack() == index && looper->trackHasContent(index))
                           looper->toggleTrackMute(index);
                       else
                           looper->selectTrack(index);
                   },
                   [](const MIDIMap::PedalPrimaryTransport&) {},
               },
               kind);
}

}  // namespace fuzzmoor
