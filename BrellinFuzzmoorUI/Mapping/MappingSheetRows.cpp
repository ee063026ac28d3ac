/*
 * Lists the rows that the mapping sheet offers for a set of boards and words their status lines.
 * switchRows() and ccRows() go through the boards in order, and the pedals within each, pairing an
 * id and a label with the action or target to bind; whether it is bound plays no part there.
 * switchStatus() and ccStatus() are given the bindings separately and turn them into text. Row ids
 * carry the board's or pedal's own id, so equal names do not make equal ids.
 */
#include "BrellinFuzzmoorUI/Mapping/MappingSheetRows.h"

#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Midi/MIDITransportPedal.h"
#include "BrellinFuzzmoor/Pedals/Looper/LooperPedal.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoorUI/Board/BoardBarRules.h"
#include "BrellinFuzzmoorUI/Mapping/MappingRows.h"

#include <cstddef>
#include <cstdint>
#include <typeinfo>
#include <utility>

namespace fuzzmoor::ui {

namespace {

constexpr const char* dot = " \u00b7 ";

/// " · ch " and the channel counted from 1, in int so a hand-edited 255 reads 256.
std::string channelText(const std::optional<std::uint8_t>& channel) {
    // No channel adds nothing: program 5 reads "PC 5" without one and "PC 5 · ch 1" with a stored
    // channel of 0.
    return channel ? std::string(dot) + "ch " + std::to_string(static_cast<int>(*channel) + 1) : std::string();
}

// Adds the looper's transport actions, then its four tracks. The caller picks the pedal by its
// exact type, so a class derived from LooperPedal would not get these rows.
void appendLooperRows(std::vector<SwitchRowModel>& rows, const Pedal& pedal, const std::string& prefix) {
    const std::string uuid = pedal.id().toString();
    const std::pair<const char*, MIDIMap::PedalActionKind> actions[] = {
        {"rec", MIDIMap::LooperRecordStop{}}, {"stop", MIDIMap::LooperStop{}},
        {"cue", MIDIMap::LooperCueStop{}},    {"rev", MIDIMap::LooperReverse{}},
        {"sync", MIDIMap::LooperSyncToggle{}}, {"reset", MIDIMap::LooperReset{}},
    };
    // The id uses the short key and not the label, so rewording a label leaves the id as it was.
    for (const auto& [key, kind] : actions)
        rows.push_back({"sw-la-" + std::string(key) + "-" + uuid, MIDIMap::PedalAction{pedal.id(), kind},
                        prefix + actionLabel(kind)});
    for (int track = 0; track < 4; ++track) {
        const std::string letter = LooperPedal::trackLabel(track);
        // The action keeps the track counted from 0, while the id and the label show its letter.
        rows.push_back({"sw-la-track" + letter + "-" + uuid, MIDIMap::PedalAction{pedal.id(), MIDIMap::LooperTrack{track}},
                        prefix + "Track " + letter});
    }
}

}  // namespace

// The four rig-wide rows come first and are there even without boards. Board and pedal pointers
// are dereferenced unchecked, so neither may be null.
std::vector<SwitchRowModel> switchRows(const std::vector<std::shared_ptr<PedalBoard>>& boards) {
    std::vector<SwitchRowModel> rows{
        {"sw-rig", MIDIMap::RigBypass{}, "Rig Bypass"},
        {"sw-mute", MIDIMap::RigMute{}, "Rig Mute"},
        {"sw-input-mute", MIDIMap::InputMute{}, "Input Mute"},
        {"sw-all", MIDIMap::AllBoards{}, "All Boards On"},
    };
    for (std::size_t b = 0; b < boards.size(); ++b) {
        const PedalBoard& board = *boards[b];
        // The title is made from the board's label and its position in the list, so the rows have
        // to be made again when boards move.
        const std::string title = boardTitle(board.label(), static_cast<int>(b));
        const std::string uuid = board.id().toString();
        rows.push_back({"sw-solo-" + uuid, MIDIMap::BoardSolo{board.id()}, title + dot + "Solo"});
        rows.push_back({"sw-aud-" + uuid, MIDIMap::BoardAudible{board.id()}, title + dot + "Audible"});
        rows.push_back({"sw-byp-" + uuid, MIDIMap::BoardBypass{board.id()}, title + dot + "Bypass"});
        for (const std::shared_ptr<Pedal>& pedal : board.pedals()) {
            const std::string prefix = title + dot + pedal->displayName() + dot;
            const std::string pedalUuid = pedal->id().toString();
            rows.push_back({"sw-pb-" + pedalUuid, MIDIMap::PedalBypass{pedal->id()}, prefix + "Bypass"});
            // Pedals without the transport interface give null here and get no transport row; the
            // others supply its name themselves.
            if (const auto* transport = dynamic_cast<const MIDITransportPedal*>(pedal.get()))
                rows.push_back({"sw-pt-" + pedalUuid, MIDIMap::PedalAction{pedal->id(), MIDIMap::PedalPrimaryTransport{}},
                                prefix + transport->midiTransportName()});
            // The four-track looper alone: the tape looper has no such actions.
            if (typeid(*pedal) == typeid(LooperPedal)) appendLooperRows(rows, *pedal, prefix);
        }
    }
    return rows;
}

std::vector<CCRowModel> ccRows(const std::vector<std::shared_ptr<PedalBoard>>& boards) {
    // The rig's volume is offered even with no boards, so the list is never empty.
    std::vector<CCRowModel> rows{{"cc-rigvol", MIDIMap::RigVolume{}, std::string("Rig") + dot + "Volume"}};
    for (std::size_t b = 0; b < boards.size(); ++b) {
        const PedalBoard& board = *boards[b];
        rows.push_back({"cc-blvl-" + board.id().toString(), MIDIMap::BoardLevel{board.id(), std::nullopt},
                        boardTitle(board.label(), static_cast<int>(b)) + dot + "Level"});
        for (const std::shared_ptr<Pedal>& pedal : board.pedals()) {
            const std::vector<PedalControl> controls = pedal->ccMappableControls();
            const std::string uuid = pedal->id().toString();
            // The position in ccMappableControls() is both the end of the id and the control's
            // address in the target, the same numbering that makeMappingRows() looks up.
            for (std::size_t i = 0; i < controls.size(); ++i)
                rows.push_back({"cc-" + uuid + "-" + std::to_string(i),
                                MIDIMap::PedalControl{pedal->id(), static_cast<std::int64_t>(i), std::nullopt, std::nullopt},
                                pedal->displayName() + dot + controls[i].label});
        }
    }
    return rows;
}

std::string switchStatus(bool learningPC, bool learningKey, const std::optional<MIDIMap::SwitchBinding>& switchBinding,
                         const std::optional<MIDIMap::KeyBinding>& keyBinding) {
    // Learning comes before any binding: while the row listens, its current assignment is not
    // shown. The footswitch wins should both flags be set.
    if (learningPC) return listeningForFootswitch;
    if (learningKey) return listeningForKey;
    std::string text;
    if (switchBinding)
        text = "PC " + std::to_string(static_cast<int>(switchBinding->program)) + channelText(switchBinding->channel);
    if (keyBinding) {
        // The separator is added only after a program part, so a key alone reads "Key ⌃K", and
        // program 12 on stored channel 2 with that key reads "PC 12 · ch 3 · Key ⌃K".
        if (!text.empty()) text += dot;
        text += "Key " + keyLabel(*keyBinding);
    }
    return text.empty() ? unassigned : text;
}

std::string ccStatus(bool learning, const std::optional<MIDIMap::CCBinding>& ccBinding) {
    // The prompt again replaces the current binding for as long as the target is being learnt.
    if (learning) return listeningForExpression;
    if (!ccBinding) return unassigned;
    // Controller 11 on stored channel 0, inverted, reads "CC 11 · ch 1 · inverted"; the parts for
    // channel and inversion drop out when they do not apply.
    std::string text = "CC " + std::to_string(static_cast<int>(ccBinding->controller)) + channelText(ccBinding->channel);
    if (ccBinding->inverted) text += std::string(dot) + "inverted";
    return text;
}

}  // namespace fuzzmoor::ui
