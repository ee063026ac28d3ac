#include "BrellinFuzzmoor/State/MIDIMap.h"

#include "BrellinFuzzmoor/State/TaggedUnionJson.h"
#include "Platform/Json.h"
#include "Platform/JsonReader.h"
#include "tests/BrellinFuzzmoor/Support/MIDIMapFixtures.h"
#include "tests/support/JsonFailure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace fuzzmoor::test {
namespace {

using JsonKind = platform::JsonError::Kind;

const platform::Uuid board = *platform::Uuid::parse("0B0A4D00-1111-4222-8333-444455556666");
const platform::Uuid pedal = *platform::Uuid::parse("9EDA1000-AAAA-4BBB-8CCC-DDDDEEEEFFFF");
constexpr std::string_view boardText = "0b0a4d00-1111-4222-8333-444455556666";  // read in either case
constexpr std::string_view pedalText = "9EDA1000-AAAA-4BBB-8CCC-DDDDEEEEFFFF";

std::string written(const MIDIMap& map) { return platform::serializeJson(map.toJson()); }

MIDIMap readMap(std::string_view text) { return MIDIMap::fromJson(platform::JsonReader::parse(text)); }

std::string replaced(std::string text, std::string_view placeholder, std::string_view with) {
    for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + with.size()))
        text.replace(at, placeholder.size(), with);
    return text;
}

// The ids of the fixtures put into hand-written documents.
std::string withIds(std::string text) {
    return replaced(replaced(std::move(text), "$BOARD", boardText), "$PEDAL", pedalText);
}

}  // namespace

TEST(MIDIMapTest, EmptyHoldsThreeEmptyLists) {
    EXPECT_TRUE(MIDIMap::empty.switches.empty());
    EXPECT_TRUE(MIDIMap::empty.ccs.empty());
    EXPECT_TRUE(MIDIMap::empty.keys.empty());
    EXPECT_EQ(MIDIMap::empty, MIDIMap{});
    EXPECT_EQ(written(MIDIMap::empty), "{\n  \"ccs\": [],\n  \"keys\": [],\n  \"switches\": []\n}\n");
}

// Equality counts every field, hints and order included; only `addresses`
// looks past the hints.
TEST(MIDIMapTest, EqualityCountsHintsChannelsInversionAndOrder) {
    const MIDIMap map = everyCaseMIDIMap();
    EXPECT_EQ(map, everyCaseMIDIMap());

    std::vector<MIDIMap> changed(7, map);
    std::swap(changed[0].switches[0], changed[0].switches[1]);
    std::swap(changed[1].keys[0], changed[1].keys[1]);
    changed[2].switches[1].displayNameHint = "Another name";
    changed[3].switches[0].channel = std::nullopt;  // channel 0 is not "any channel"
    changed[4].ccs[1].inverted = !changed[4].ccs[1].inverted;
    std::get<MIDIMap::PedalControl>(changed[5].ccs[1].target).pedalNameHint = std::nullopt;
    changed[6].keys[0].modifiers = KeyModifiers(8);
    for (std::size_t i = 0; i < changed.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(changed[i], map);
    }

    // Actions: same case and payload, the pedal action's kind included.
    EXPECT_EQ(MIDIMap::Action(MIDIMap::BoardSolo{board}), MIDIMap::Action(MIDIMap::BoardSolo{board}));
    EXPECT_NE(MIDIMap::Action(MIDIMap::BoardSolo{board}), MIDIMap::Action(MIDIMap::BoardAudible{board}));
    EXPECT_NE(MIDIMap::Action(MIDIMap::PedalAction{pedal, MIDIMap::LooperTrack{1}}),
              MIDIMap::Action(MIDIMap::PedalAction{pedal, MIDIMap::LooperTrack{2}}));
    EXPECT_NE(MIDIMap::Action(MIDIMap::PedalAction{pedal, MIDIMap::LooperStop{}}),
              MIDIMap::Action(MIDIMap::PedalAction{pedal, MIDIMap::LooperCueStop{}}));
}

TEST(MIDIMapTest, AddressesComparesWhatATargetDrivesNeverItsHints) {
    const platform::Uuid otherPedal = platform::Uuid::random();
    struct Row {
        const char* name;
        MIDIMap::CCTarget a, b;
        bool addresses;
        bool equal;
    };
    const std::vector<Row> rows{
        {"same control, other hints", MIDIMap::PedalControl{pedal, 3, "Fuzz", "Gain"},
         MIDIMap::PedalControl{pedal, 3, std::nullopt, "Tone"}, true, false},
        {"same control, same hints", MIDIMap::PedalControl{pedal, 3, "Fuzz", std::nullopt},
         MIDIMap::PedalControl{pedal, 3, "Fuzz", std::nullopt}, true, true},
        {"other position", MIDIMap::PedalControl{pedal, 3, {}, {}}, MIDIMap::PedalControl{pedal, 4, {}, {}}, false,
         false},
        {"other pedal", MIDIMap::PedalControl{pedal, 3, {}, {}}, MIDIMap::PedalControl{otherPedal, 3, {}, {}}, false,
         false},
        {"same board, other hint", MIDIMap::BoardLevel{board, "A"}, MIDIMap::BoardLevel{board, std::nullopt}, true,
         false},
        {"other board", MIDIMap::BoardLevel{board, {}}, MIDIMap::BoardLevel{pedal, {}}, false, false},
        {"rig volume", MIDIMap::RigVolume{}, MIDIMap::RigVolume{}, true, true},
        {"one UUID, two cases", MIDIMap::PedalControl{board, 0, {}, {}}, MIDIMap::BoardLevel{board, {}}, false,
         false},
        {"board level and rig volume", MIDIMap::BoardLevel{board, {}}, MIDIMap::RigVolume{}, false, false},
        {"control and rig volume", MIDIMap::PedalControl{pedal, 0, {}, {}}, MIDIMap::RigVolume{}, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(addresses(row.a, row.b), row.addresses);
        EXPECT_EQ(addresses(row.b, row.a), row.addresses);
        EXPECT_EQ(row.a == row.b, row.equal);
    }
}

// The form other readers depend on, to the byte: the union objects, upper-case
// UUIDs, "inverted" and "modifiers" always, channels and hints only when set.
TEST(MIDIMapJsonTest, WritesTheSavedFormExactly) {
    MIDIMap map;
    map.switches.push_back({.program = 3, .channel = {}, .action = MIDIMap::TapTempo{}, .displayNameHint = {}});
    map.switches.push_back(
        {.program = 4, .channel = 0, .action = MIDIMap::BoardSolo{board}, .displayNameHint = "Clean"});
    map.ccs.push_back({.controller = 11, .channel = {}, .target = MIDIMap::RigVolume{}, .inverted = false});
    map.ccs.push_back({.controller = 7,
                       .channel = 15,
                       .target = MIDIMap::PedalControl{pedal, 2, std::nullopt, "Level"},
                       .inverted = true});
    map.keys.push_back({.key = "t", .modifiers = {}, .action = MIDIMap::PedalAction{pedal, MIDIMap::LooperTrack{2}},
                        .displayNameHint = {}});
    EXPECT_EQ(written(map), R"({
  "ccs": [
    {
      "controller": 11,
      "inverted": false,
      "target": {
        "rigVolume": {}
      }
    },
    {
      "channel": 15,
      "controller": 7,
      "inverted": true,
      "target": {
        "pedalControl": {
          "controlIndex": 2,
          "controlLabelHint": "Level",
          "pedalID": "9EDA1000-AAAA-4BBB-8CCC-DDDDEEEEFFFF"
        }
      }
    }
  ],
  "keys": [
    {
      "action": {
        "pedalAction": {
          "kind": {
            "looperTrack": {
              "index": 2
            }
          },
          "pedalID": "9EDA1000-AAAA-4BBB-8CCC-DDDDEEEEFFFF"
        }
      },
      "key": "t",
      "modifiers": 0
    }
  ],
  "switches": [
    {
      "action": {
        "tapTempo": {}
      },
      "program": 3
    },
    {
      "action": {
        "boardSolo": {
          "boardID": "0B0A4D00-1111-4222-8333-444455556666"
        }
      },
      "channel": 0,
      "displayNameHint": "Clean",
      "program": 4
    }
  ]
}
)");
}

TEST(MIDIMapJsonTest, EveryCaseRoundTripsToTheSameValueAndTheSameText) {
    const MIDIMap map = everyCaseMIDIMap();
    const std::string first = written(map);
    const MIDIMap read = readMap(first);
    EXPECT_EQ(read, map);
    EXPECT_EQ(written(read), first);
    EXPECT_EQ(first.find("null"), std::string::npos);

    // The fixture holds what it promises, so the round trip above covers it.
    std::vector<std::size_t> actionCases, kindCases, targetCases;
    bool channelSet = false, channelAbsent = false, hintSet = false, hintAbsent = false;
    for (const auto& binding : map.switches) {
        actionCases.push_back(binding.action.index());
        if (const auto* action = std::get_if<MIDIMap::PedalAction>(&binding.action))
            kindCases.push_back(action->kind.index());
        (binding.channel ? channelSet : channelAbsent) = true;
        (binding.displayNameHint ? hintSet : hintAbsent) = true;
    }
    for (const auto& binding : map.ccs) targetCases.push_back(binding.target.index());
    const auto covers = [](std::vector<std::size_t> seen, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            if (std::find(seen.begin(), seen.end(), i) == seen.end()) return false;
        return true;
    };
    EXPECT_TRUE(covers(actionCases, std::variant_size_v<MIDIMap::Action>));
    EXPECT_TRUE(covers(kindCases, std::variant_size_v<MIDIMap::PedalActionKind>));
    EXPECT_TRUE(covers(targetCases, std::variant_size_v<MIDIMap::CCTarget>));
    EXPECT_TRUE(channelSet && channelAbsent && hintSet && hintAbsent);
}

// What a reader fills in and passes over, each row checked against a map
// built in code and written back.
TEST(MIDIMapJsonTest, ReadsMissingAndNullOptionalsAndPassesOverUnknownMembers) {
    struct Row {
        const char* name;
        std::string text;
        MIDIMap expected;
        std::string writtenBack;  ///< empty: not checked beyond the round trip
    };
    MIDIMap oneKey;
    oneKey.keys.push_back({.key = "q", .modifiers = {}, .action = MIDIMap::RigMute{}, .displayNameHint = {}});
    MIDIMap unknownBit;
    unknownBit.keys.push_back(
        {.key = "Q", .modifiers = KeyModifiers(8), .action = MIDIMap::TapTempo{}, .displayNameHint = {}});
    MIDIMap anyChannel;
    anyChannel.switches.push_back(
        {.program = 127, .channel = {}, .action = MIDIMap::BoardBypass{board}, .displayNameHint = {}});
    anyChannel.ccs.push_back(
        {.controller = 0, .channel = {}, .target = MIDIMap::BoardLevel{board, std::nullopt}, .inverted = true});

    const std::vector<Row> rows{
        {"no keys", R"({"switches": [], "ccs": []})", MIDIMap{}, R"("keys": [])"},
        {"null keys", R"({"switches": [], "ccs": [], "keys": null})", MIDIMap{}, R"("keys": [])"},
        {"no modifiers", R"({"switches": [], "ccs": [], "keys": [{"key": "q", "action": {"rigMute": {}}}]})", oneKey,
         R"("modifiers": 0)"},
        {"null modifiers and hint",
         R"({"switches": [], "ccs": [],
             "keys": [{"key": "q", "modifiers": null, "displayNameHint": null, "action": {"rigMute": {}}}]})",
         oneKey, ""},
        {"an unknown modifier bit and a key that never fires",
         R"({"switches": [], "ccs": [], "keys": [{"key": "Q", "modifiers": 8, "action": {"tapTempo": {}}}]})",
         unknownBit, R"("modifiers": 8)"},
        {"null channels, lower-case UUIDs, unknown members everywhere",
         withIds(R"({"version": 3, "switches": [{"program": 127, "channel": null, "note": "x",
                       "action": {"boardBypass": {"boardID": "$BOARD", "slot": 2}, "legacy": true}}],
                     "ccs": [{"controller": 0, "channel": null, "inverted": true, "curve": "log",
                       "target": {"boardLevel": {"boardID": "$BOARD", "boardLabelHint": null}}}]})"),
         anyChannel, "\"0B0A4D00-"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const MIDIMap read = readMap(row.text);
        EXPECT_EQ(read, row.expected);
        const std::string text = written(read);
        EXPECT_EQ(readMap(text), read);
        if (!row.writtenBack.empty()) {
            EXPECT_NE(text.find(row.writtenBack), std::string::npos) << text;
        }
    }
}

// One table for the three unions: exactly one member naming a case, whose
// value is an object; members that name no case never count.
TEST(MIDIMapJsonTest, ReadsUnionsByTheirOneCaseMember) {
    using Read = platform::JsonValue (*)(const platform::JsonReader&);
    const Read action = [](const platform::JsonReader& r) { return toJson(readMIDIAction(r)); };
    const Read kind = [](const platform::JsonReader& r) { return toJson(readPedalActionKind(r)); };
    const Read target = [](const platform::JsonReader& r) { return toJson(readCCTarget(r)); };
    struct Row {
        Read read;
        std::string text;
        std::string reads;  ///< what the value writes back as; empty when reading fails
        JsonKind kind = JsonKind::wrongType;
        std::string path = "";
        bool keyCount = false;  ///< the failure's detail is the fixed key-count text
    };
    const std::vector<Row> rows{
        // Action
        {action, R"({"rigBypass": {}, "rigMute": {}})", "", JsonKind::wrongType, "", true},
        {action, R"({})", "", JsonKind::wrongType, "", true},
        {action, R"({"RigBypass": {}, "toggle": {}})", "", JsonKind::wrongType, "", true},
        {action, R"({"rigBypass": true})", "", JsonKind::wrongType, "rigBypass"},
        {action, R"({"rigBypass": null})", "", JsonKind::wrongType, "rigBypass"},
        {action, R"({"rigBypass": {"boardID": "not a uuid", "x": [1, {}]}})", R"({"rigBypass":{}})"},
        {action, R"({"rigBypass": {}, "note": 1, "older": {"rigMute": {}}})", R"({"rigBypass":{}})"},
        {action, R"(["rigBypass"])", "", JsonKind::wrongType, ""},
        {action, R"({"boardSolo": {"boardID": "$BOARD"}})", R"({"boardSolo":{"boardID":"$BOARD"}})"},
        {action, R"({"boardSolo": {}})", "", JsonKind::missingMember, "boardSolo.boardID"},
        {action, R"({"boardAudible": {"boardID": "$BOARD0"}})", "", JsonKind::invalidValue, "boardAudible.boardID"},
        {action, R"({"pedalBypass": {"pedalID": 7}})", "", JsonKind::wrongType, "pedalBypass.pedalID"},
        {action, R"({"pedalAction": {"pedalID": "$PEDAL"}})", "", JsonKind::missingMember, "pedalAction.kind"},
        {action, R"({"pedalAction": {"pedalID": "$PEDAL", "kind": {}}})", "", JsonKind::wrongType, "pedalAction.kind",
         true},
        {action, R"({"pedalAction": {"pedalID": "$PEDAL", "kind": {"looperReset": {}}}})",
         R"({"pedalAction":{"kind":{"looperReset":{}},"pedalID":"$PEDAL"}})"},
        // PedalActionKind
        {kind, R"({"looperStop": {}, "looperReset": {}})", "", JsonKind::wrongType, "", true},
        {kind, R"({})", "", JsonKind::wrongType, "", true},
        {kind, R"({"looperStop": true})", "", JsonKind::wrongType, "looperStop"},
        {kind, R"({"looperStop": {"index": 2}})", R"({"looperStop":{}})"},
        {kind, R"({"looperTrack": {"index": 2}, "rigBypass": {}})", R"({"looperTrack":{"index":2}})"},
        {kind, R"({"looperTrack": {"index": -3}})", R"({"looperTrack":{"index":-3}})"},
        {kind, R"({"looperTrack": {"index": 2.0}})", R"({"looperTrack":{"index":2}})"},
        {kind, R"({"looperTrack": {}})", "", JsonKind::missingMember, "looperTrack.index"},
        {kind, R"({"looperTrack": {"index": 1.5}})", "", JsonKind::fractionInInteger, "looperTrack.index"},
        {kind, R"({"looperTrack": {"index": "1"}})", "", JsonKind::wrongType, "looperTrack.index"},
        // CCTarget
        {target, R"({"rigVolume": {}, "boardLevel": {"boardID": "$BOARD"}})", "", JsonKind::wrongType, "", true},
        {target, R"({})", "", JsonKind::wrongType, "", true},
        {target, R"({"rigVolume": 1})", "", JsonKind::wrongType, "rigVolume"},
        {target, R"({"rigVolume": {"boardID": "$BOARD"}})", R"({"rigVolume":{}})"},
        {target, R"({"boardLevel": {"boardID": "$BOARD", "boardLabelHint": null}, "rigMute": {}})",
         R"({"boardLevel":{"boardID":"$BOARD"}})"},
        {target, R"({"boardLevel": {"boardID": "$BOARD", "boardLabelHint": 5}})", "", JsonKind::wrongType,
         "boardLevel.boardLabelHint"},
        {target, R"({"pedalControl": {"pedalID": "$PEDAL", "controlIndex": 3, "pedalNameHint": "Fuzz"}})",
         R"({"pedalControl":{"controlIndex":3,"pedalID":"$PEDAL","pedalNameHint":"Fuzz"}})"},
        {target, R"({"pedalControl": {"pedalID": "$PEDAL"}})", "", JsonKind::missingMember,
         "pedalControl.controlIndex"},
        {target, R"({"pedalControl": {"pedalID": "$BOARD", "controlIndex": 1e19}})", "", JsonKind::outOfRange,
         "pedalControl.controlIndex"},
    };
    for (const Row& row : rows) {
        const std::string text = withIds(row.text);
        SCOPED_TRACE(text);
        const auto reader = platform::JsonReader::parse(text);
        if (!row.reads.empty()) {
            // Compared as values, so the expectation can be written on one line.
            const auto expected = platform::parseJson(replaced(withIds(row.reads), boardText, board.toString()));
            EXPECT_EQ(row.read(reader), expected);
            continue;
        }
        EXPECT_TRUE(failsWithJsonError([&] { row.read(reader); }, row.kind, row.path,
                                       row.keyCount ? std::optional(unionKeyCountError) : std::nullopt));
    }
}

// One binding that does not fit fails the whole map, whichever list it is
// in and however deep; the error names its path.
TEST(MIDIMapJsonTest, OneBadBindingFailsTheWholeMap) {
    struct Row {
        const char* list;
        const char* element;  ///< appended after one good binding of that list
        JsonKind kind;
        const char* path;
    };
    const std::vector<Row> rows{
        {"switches", R"({"program": 256, "action": {"rigMute": {}}})", JsonKind::outOfRange, "switches[1].program"},
        {"switches", R"({"program": -1, "action": {"rigMute": {}}})", JsonKind::outOfRange, "switches[1].program"},
        {"switches", R"({"program": 1.5, "action": {"rigMute": {}}})", JsonKind::fractionInInteger,
         "switches[1].program"},
        {"switches", R"({"program": 1, "channel": 256, "action": {"rigMute": {}}})", JsonKind::outOfRange,
         "switches[1].channel"},
        {"switches", R"({"action": {"rigMute": {}}})", JsonKind::missingMember, "switches[1].program"},
        {"switches", R"({"program": 1})", JsonKind::missingMember, "switches[1].action"},
        {"switches", R"({"program": 1, "action": {"boardSolo": {"boardID": "B0A4D00-1111-4222-8333-444455556666"}}})",
         JsonKind::invalidValue, "switches[1].action.boardSolo.boardID"},
        {"switches", R"({"program": 1, "displayNameHint": 3, "action": {"rigMute": {}}})", JsonKind::wrongType,
         "switches[1].displayNameHint"},
        {"ccs", R"({"controller": 256, "inverted": false, "target": {"rigVolume": {}}})", JsonKind::outOfRange,
         "ccs[1].controller"},
        {"ccs", R"({"controller": 1, "channel": 256, "inverted": false, "target": {"rigVolume": {}}})",
         JsonKind::outOfRange, "ccs[1].channel"},
        {"ccs", R"({"controller": 1, "target": {"rigVolume": {}}})", JsonKind::missingMember, "ccs[1].inverted"},
        {"ccs", R"({"controller": 1, "inverted": 0, "target": {"rigVolume": {}}})", JsonKind::wrongType,
         "ccs[1].inverted"},
        {"ccs",
         R"({"controller": 1, "inverted": true,
             "target": {"pedalControl": {"pedalID": "{$PEDAL}", "controlIndex": 0}}})",
         JsonKind::invalidValue, "ccs[1].target.pedalControl.pedalID"},
        {"ccs", R"({"controller": 1, "inverted": true, "target": {"boardLevel": {"boardID": ""}}})",
         JsonKind::invalidValue, "ccs[1].target.boardLevel.boardID"},
        {"keys", R"({"key": "a", "action": {"pedalBypass": {"pedalID": "$PEDAL-0"}}})", JsonKind::invalidValue,
         "keys[1].action.pedalBypass.pedalID"},
        {"keys", R"({"key": "a", "modifiers": 1.5, "action": {"rigMute": {}}})", JsonKind::fractionInInteger,
         "keys[1].modifiers"},
        {"keys", R"({"key": "a", "modifiers": 9223372036854775808, "action": {"rigMute": {}}})", JsonKind::outOfRange,
         "keys[1].modifiers"},
        {"keys", R"({"key": "a", "modifiers": "shift", "action": {"rigMute": {}}})", JsonKind::wrongType,
         "keys[1].modifiers"},
        {"keys", R"({"key": 1, "action": {"rigMute": {}}})", JsonKind::wrongType, "keys[1].key"},
        {"keys", R"({"action": {"rigMute": {}}})", JsonKind::missingMember, "keys[1].key"},
    };
    const std::string good = R"({
        "switches": [{"program": 0, "action": {"tapTempo": {}}} $switches],
        "ccs": [{"controller": 0, "inverted": false, "target": {"rigVolume": {}}} $ccs],
        "keys": [{"key": "t", "action": {"tapTempo": {}}} $keys]})";
    ASSERT_NO_THROW(readMap(replaced(replaced(replaced(good, "$switches", ""), "$ccs", ""), "$keys", "")));
    for (const Row& row : rows) {
        std::string text = good;
        for (const std::string list : {"switches", "ccs", "keys"})
            text = replaced(text, "$" + list, list == row.list ? std::string(", ") + row.element : "");
        text = withIds(text);
        SCOPED_TRACE(text);
        EXPECT_TRUE(failsWithJsonError([&] { readMap(text); }, row.kind, row.path));
    }

    // The lists themselves: "switches" and "ccs" are required arrays, "keys" an array when there.
    struct ListRow {
        const char* text;
        JsonKind kind;
        const char* path;
    };
    const std::vector<ListRow> lists{
        {R"({"ccs": []})", JsonKind::missingMember, "switches"},
        {R"({"switches": []})", JsonKind::missingMember, "ccs"},
        {R"({"switches": null, "ccs": []})", JsonKind::wrongType, "switches"},
        {R"({"switches": [], "ccs": {}})", JsonKind::wrongType, "ccs"},
        {R"({"switches": [], "ccs": [], "keys": {}})", JsonKind::wrongType, "keys"},
        {R"({"switches": [], "ccs": [], "keys": [null]})", JsonKind::wrongType, "keys[0]"},
        {R"([])", JsonKind::wrongType, ""},
    };
    for (const ListRow& row : lists) {
        SCOPED_TRACE(row.text);
        EXPECT_TRUE(failsWithJsonError([&] { readMap(row.text); }, row.kind, row.path));
    }
}

}  // namespace fuzzmoor::test
