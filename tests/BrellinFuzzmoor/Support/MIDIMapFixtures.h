#pragma once
// A MIDI map that uses every case the saved form knows, for round trips of the
// map alone and inside whole rig documents:
//
//   const MIDIMap map = everyCaseMIDIMap();
//   EXPECT_EQ(MIDIMap::fromJson(platform::JsonReader(map.toJson())), map);
//
// It holds every Action (as switch and as key bindings), every PedalActionKind
// (as pedal actions), every CCTarget, and each optional field and hint both set
// and absent, with numbers at both ends of their ranges and an unknown
// modifier bit. Its bindings address the board and pedal given, so a rig
// document can point them at its own records; any UUIDs serve otherwise.
#include "BrellinFuzzmoor/State/MIDIMap.h"
#include "Platform/Uuid.h"

#include <vector>

namespace fuzzmoor::test {

struct EveryCaseMIDIMapTargets {
    platform::Uuid boardID = *platform::Uuid::parse("0B0A4D00-1111-4222-8333-444455556666");
    platform::Uuid pedalID = *platform::Uuid::parse("9EDA1000-AAAA-4BBB-8CCC-DDDDEEEEFFFF");
};

MIDIMap everyCaseMIDIMap(const EveryCaseMIDIMapTargets& targets = {});

/// Every Action case once, in declaration order; the pedal action is a looper track.
std::vector<MIDIMap::Action> everyMIDIAction(const EveryCaseMIDIMapTargets& targets = {});
/// Every PedalActionKind case once, in declaration order.
std::vector<MIDIMap::PedalActionKind> everyPedalActionKind();

}  // namespace fuzzmoor::test
