#include "tests/BrellinFuzzmoor/Support/MIDIMapFixtures.h"

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace fuzzmoor::test {

std::vector<MIDIMap::Action> everyMIDIAction(const EveryCaseMIDIMapTargets& targets) {
    return {
        MIDIMap::RigBypass{},
        MIDIMap::RigMute{},
        MIDIMap::InputMute{},
        MIDIMap::AllBoards{},
        MIDIMap::BoardSolo{targets.boardID},
        MIDIMap::BoardAudible{targets.boardID},
        MIDIMap::BoardBypass{targets.boardID},
        MIDIMap::PedalBypass{targets.pedalID},
        MIDIMap::PedalAction{targets.pedalID, MIDIMap::LooperTrack{3}},
        MIDIMap::TunerToggle{},
        MIDIMap::TapTempo{},
    };
}

std::vector<MIDIMap::PedalActionKind> everyPedalActionKind() {
    return {
        MIDIMap::LooperRecordStop{}, MIDIMap::LooperOverdubToggle{}, MIDIMap::LooperLoopToggle{},
        MIDIMap::LooperReset{},      MIDIMap::LooperStop{},          MIDIMap::LooperCueStop{},
        MIDIMap::LooperReverse{},    MIDIMap::LooperSyncToggle{},    MIDIMap::LooperTrack{0},
        MIDIMap::PedalPrimaryTransport{},
    };
}

MIDIMap everyCaseMIDIMap(const EveryCaseMIDIMapTargets& targets) {
    MIDIMap map;

    // Every action as a switch, then a pedal action of every kind. Channels
    // and hints come and go on different strides, so each case is seen with
    // and without both.
    std::vector<MIDIMap::Action> actions = everyMIDIAction(targets);
    for (const MIDIMap::PedalActionKind& kind : everyPedalActionKind())
        actions.push_back(MIDIMap::PedalAction{targets.pedalID, kind});
    for (std::size_t i = 0; i < actions.size(); ++i) {
        map.switches.push_back(MIDIMap::SwitchBinding{
            .program = static_cast<std::uint8_t>(i),
            .channel = i % 2 == 0 ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(i % 16)) : std::nullopt,
            .action = actions[i],
            .displayNameHint = i % 3 == 0 ? std::nullopt : std::optional<std::string>("Switch " + std::to_string(i)),
        });
    }
    // The ends of the byte fields, and a second binding on one program.
    map.switches.push_back({.program = 255, .channel = 255, .action = MIDIMap::TapTempo{}, .displayNameHint = {}});
    map.switches.push_back(
        {.program = 0, .channel = {}, .action = MIDIMap::RigMute{}, .displayNameHint = "Überdrive ☂"});

    // Every action as a key too, with modifier sets from empty to one with
    // bits no flag names, and keys that can never fire.
    const std::vector<KeyModifiers> modifiers{
        KeyModifiers(),
        KeyModifiers::shift,
        KeyModifiers::control,
        KeyModifiers::option,
        KeyModifiers{KeyModifiers::shift, KeyModifiers::option},
        KeyModifiers(8),
        KeyModifiers(std::numeric_limits<KeyModifiers::RawValue>::min()),
        KeyModifiers(-1),
    };
    const std::vector<std::string> keys{"a", "z", "0", "9", "m", "F", "space", ""};
    const std::vector<MIDIMap::Action> keyActions = everyMIDIAction(targets);
    for (std::size_t i = 0; i < keyActions.size(); ++i) {
        map.keys.push_back(MIDIMap::KeyBinding{
            .key = keys[i % keys.size()],
            .modifiers = modifiers[i % modifiers.size()],
            .action = keyActions[i],
            .displayNameHint = i % 2 == 0 ? std::optional<std::string>("Key " + std::to_string(i)) : std::nullopt,
        });
    }

    // Every target with each hint set and absent, channels and inversion both ways.
    const platform::Uuid otherPedal = *platform::Uuid::parse("c0ffee00-0000-4000-8000-00000000beef");
    const std::vector<MIDIMap::CCTarget> targetsList{
        MIDIMap::PedalControl{targets.pedalID, 0, "Overdrive", "Drive"},
        MIDIMap::PedalControl{targets.pedalID, 1, "Overdrive", std::nullopt},
        MIDIMap::PedalControl{targets.pedalID, 40, std::nullopt, "Level"},
        MIDIMap::PedalControl{otherPedal, -1, std::nullopt, std::nullopt},
        MIDIMap::PedalControl{otherPedal, std::numeric_limits<std::int64_t>::max(), "", ""},
        MIDIMap::BoardLevel{targets.boardID, "Board A"},
        MIDIMap::BoardLevel{targets.boardID, std::nullopt},
        MIDIMap::RigVolume{},
    };
    for (std::size_t i = 0; i < targetsList.size(); ++i) {
        map.ccs.push_back(MIDIMap::CCBinding{
            .controller = static_cast<std::uint8_t>(i == 0 ? 255 : i),
            .channel = i % 3 == 1 ? std::nullopt : std::optional<std::uint8_t>(static_cast<std::uint8_t>(i)),
            .target = targetsList[i],
            .inverted = i % 2 == 1,
        });
    }
    return map;
}

}  // namespace fuzzmoor::test
