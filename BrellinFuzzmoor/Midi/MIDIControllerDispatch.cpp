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

#include <cassert>
#include <type_traits>

namespace fuzzmoor {

namespace {

template <class... Cases>
struct Overloaded : Cases... {
    using Cases::operator()...;
};

bool matchesChannel(const std::optional<std::uint8_t>& bound, std::uint8_t channel) {
    return !bound || *bound == channel;
}

/// Flag nodes count as set at 0.5 or above; toggles write exactly 0 or 1.
void flip(brellin::UIParamNode& node) { node.update(node.value() < 0.5 ? 1.0 : 0.0); }

}  // namespace

std::shared_ptr<PedalBoard> MIDIController::findBoard(const platform::Uuid& id) const {
    const auto fuzzmoor = _fuzzmoor.lock();
    if (!fuzzmoor) return nullptr;
    for (const auto& board : fuzzmoor->boards.get())
        if (board->id() == id) return board;
    return nullptr;
}

std::shared_ptr<Pedal> MIDIController::findPedal(const platform::Uuid& id) const {
    const auto fuzzmoor = _fuzzmoor.lock();
    if (!fuzzmoor) return nullptr;
    for (const auto& board : fuzzmoor->boards.get())
        for (const auto& pedal : board->pedals())
            if (pedal->id() == id) return pedal;
    return nullptr;
}

void MIDIController::dispatchProgramChange(std::uint8_t program, std::uint8_t channel) {
    assert(platform::isMainThread());
    const auto fuzzmoor = _fuzzmoor.lock();
    if (!fuzzmoor) return;
    // The map as it was when the message arrived: an action that edits the
    // map does not change which bindings this message runs.
    const std::optional<MIDIMap> map = fuzzmoor->midiMap.get();
    if (!map) return;
    for (const MIDIMap::SwitchBinding& binding : map->switches)
        if (binding.program == program && matchesChannel(binding.channel, channel)) performAction(binding.action);
}

void MIDIController::dispatchControlChange(std::uint8_t controller, std::uint8_t channel, std::uint8_t value) {
    assert(platform::isMainThread());
    const auto fuzzmoor = _fuzzmoor.lock();
    if (!fuzzmoor) return;
    const std::optional<MIDIMap> map = fuzzmoor->midiMap.get();
    if (!map) return;
    const double v = double(value) / 127.0;
    for (const MIDIMap::CCBinding& binding : map->ccs) {
        if (binding.controller != controller || !matchesChannel(binding.channel, channel)) continue;
        const double x = binding.inverted ? 1.0 - v : v;
        if (std::holds_alternative<MIDIMap::RigVolume>(binding.target)) {
            fuzzmoor->setRigVolume(x);
            continue;
        }
        const std::optional<ResolvedCC> resolved = resolveCC(binding.target);
        if (!resolved) continue;
        if (const auto* control = std::get_if<MIDIMap::PedalControl>(&binding.target)) {
            // A time or rate that follows the tempo does not follow the controller.
            const auto pedal = findPedal(control->pedalID);
            if (pedal && pedal->isNodeTempoSynced(resolved->node)) continue;
        }
        // Nothing is clamped: the range is the control's own.
        resolved->node->update(resolved->range.lower + x * (resolved->range.upper - resolved->range.lower));
    }
}

std::optional<MIDIController::ResolvedCC> MIDIController::resolveCC(const MIDIMap::CCTarget& target) const {
    assert(platform::isMainThread());
    return std::visit(
        Overloaded{
            [](const MIDIMap::RigVolume&) -> std::optional<ResolvedCC> { return std::nullopt; },
            [this](const MIDIMap::BoardLevel& level) -> std::optional<ResolvedCC> {
                const auto board = findBoard(level.boardID);
                if (!board) return std::nullopt;
                const auto& node = board->outputStageNodes().masterGainNode;
                if (!node) return std::nullopt;
                return ResolvedCC{node, boardLevelRange, MIDIMap::BoardLevel{level.boardID, board->label()}};
            },
            [this](const MIDIMap::PedalControl& control) -> std::optional<ResolvedCC> {
                const auto pedal = findPedal(control.pedalID);
                if (!pedal) return std::nullopt;
                std::vector<PedalControl> controls = pedal->ccMappableControls();
                if (control.controlIndex < 0 || control.controlIndex >= std::int64_t(controls.size()))
                    return std::nullopt;
                PedalControl& c = controls[std::size_t(control.controlIndex)];
                return ResolvedCC{std::move(c.node), c.range,
                                  MIDIMap::PedalControl{control.pedalID, control.controlIndex, pedal->displayName(),
                                                        std::move(c.label)}};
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
