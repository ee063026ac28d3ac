#include "BrellinFuzzmoor/State/LegacyMIDIMap.h"

#include "BrellinFuzzmoor/State/TaggedUnionJson.h"
#include "Platform/JsonReader.h"
#include "tests/support/JsonFailure.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzmoor::test {
namespace {

using JsonKind = platform::JsonError::Kind;
using Legacy = LegacyMIDIMap;

LegacyMIDIMap readLegacy(std::string_view text) { return LegacyMIDIMap::fromJson(platform::JsonReader::parse(text)); }

}  // namespace

TEST(LegacyMIDIMapTest, ReadsEveryCaseWithIndexesUncheckedAndUnknownMembersPassedOver) {
    const LegacyMIDIMap read = readLegacy(R"({
        "keys": [{"key": "a"}],
        "switches": [
            {"program": 0, "action": {"rigBypass": {}}},
            {"program": 1, "channel": 2, "action": {"rigMute": {"boardIndex": 9}}},
            {"program": 2, "channel": null, "displayNameHint": null, "action": {"allBoards": {}}},
            {"program": 3, "action": {"boardSolo": {"boardIndex": 1}}, "displayNameHint": "Clean"},
            {"program": 4, "action": {"boardAudible": {"boardIndex": -1}}},
            {"program": 5, "action": {"boardBypass": {"boardIndex": 7, "boardID": "not read"}}},
            {"program": 6, "action": {"pedalBypass": {"boardIndex": 0, "pedalIndex": 2}}},
            {"program": 7, "action": {"pedalAction": {"boardIndex": 1, "pedalIndex": 0,
                                                      "kind": {"looperTrack": {"index": 3}}}}},
            {"program": 8, "action": {"tunerToggle": {}, "inputMute2": {}}},
            {"program": 255, "channel": 255, "action": {"tapTempo": {}}}
        ],
        "ccs": [
            {"controller": 1, "inverted": false, "target": {"pedalControl": {
                "boardIndex": 0, "pedalIndex": 1, "controlIndex": 40,
                "pedalNameHint": "Fuzz", "controlLabelHint": "Gain"}}},
            {"controller": 2, "channel": 3, "inverted": true, "target": {"pedalControl": {
                "boardIndex": 2, "pedalIndex": -4, "controlIndex": 0, "controlLabelHint": null}}},
            {"controller": 3, "inverted": false, "target": {"boardLevel": {"boardIndex": 1, "boardLabelHint": "B"}}},
            {"controller": 4, "inverted": true, "target": {"boardLevel": {"boardIndex": 5}}},
            {"controller": 7, "inverted": false, "target": {"rigVolume": {}}}
        ]})");

    LegacyMIDIMap expected;
    expected.switches = {
        {0, std::nullopt, Legacy::RigBypass{}, std::nullopt},
        {1, 2, Legacy::RigMute{}, std::nullopt},
        {2, std::nullopt, Legacy::AllBoards{}, std::nullopt},
        {3, std::nullopt, Legacy::BoardSolo{1}, "Clean"},
        {4, std::nullopt, Legacy::BoardAudible{-1}, std::nullopt},
        {5, std::nullopt, Legacy::BoardBypass{7}, std::nullopt},
        {6, std::nullopt, Legacy::PedalBypass{0, 2}, std::nullopt},
        {7, std::nullopt, Legacy::PedalAction{1, 0, MIDIMap::LooperTrack{3}}, std::nullopt},
        {8, std::nullopt, Legacy::TunerToggle{}, std::nullopt},
        {255, 255, Legacy::TapTempo{}, std::nullopt},
    };
    expected.ccs = {
        {1, std::nullopt, Legacy::PedalControl{0, 1, 40, "Fuzz", "Gain"}, false},
        {2, 3, Legacy::PedalControl{2, -4, 0, std::nullopt, std::nullopt}, true},
        {3, std::nullopt, Legacy::BoardLevel{1, "B"}, false},
        {4, std::nullopt, Legacy::BoardLevel{5, std::nullopt}, true},
        {7, std::nullopt, Legacy::RigVolume{}, false},
    };
    EXPECT_EQ(read, expected);
}

// Anything that does not fit fails the whole legacy map, as in the current form.
TEST(LegacyMIDIMapTest, OneBadBindingFailsTheWholeMap) {
    struct Row {
        const char* text;
        JsonKind kind;
        const char* path;
        bool keyCount = false;
    };
    const std::vector<Row> rows{
        {R"({"switches": [], "ccs": [{"controller": 1, "target": {"rigVolume": {}}}]})", JsonKind::missingMember,
         "ccs[0].inverted"},
        {R"({"switches": [{"program": 1, "action": {"rigMute": {}, "rigBypass": {}}}], "ccs": []})",
         JsonKind::wrongType, "switches[0].action", true},
        {R"({"switches": [{"program": 1, "action": {"inputMute": {}}}], "ccs": []})", JsonKind::wrongType,
         "switches[0].action", true},
        {R"({"switches": [{"program": 1, "action": {}}], "ccs": []})", JsonKind::wrongType, "switches[0].action",
         true},
        {R"({"switches": [{"program": 1, "action": {"rigMute": true}}], "ccs": []})", JsonKind::wrongType,
         "switches[0].action.rigMute"},
        {R"({"switches": [{"program": 256, "action": {"rigMute": {}}}], "ccs": []})", JsonKind::outOfRange,
         "switches[0].program"},
        {R"({"switches": [{"program": 1, "channel": -1, "action": {"rigMute": {}}}], "ccs": []})",
         JsonKind::outOfRange, "switches[0].channel"},
        {R"({"switches": [{"program": 1, "action": {"boardSolo": {"boardID": "0B0A4D00-1111-4222-8333-444455556666"}}}],
             "ccs": []})",
         JsonKind::missingMember, "switches[0].action.boardSolo.boardIndex"},
        {R"({"switches": [{"program": 1, "action": {"pedalBypass": {"boardIndex": 0}}}], "ccs": []})",
         JsonKind::missingMember, "switches[0].action.pedalBypass.pedalIndex"},
        {R"({"switches": [{"program": 1, "action": {"boardBypass": {"boardIndex": 0.5}}}], "ccs": []})",
         JsonKind::fractionInInteger, "switches[0].action.boardBypass.boardIndex"},
        {R"({"switches": [{"program": 1, "action": {"pedalAction": {"boardIndex": 0, "pedalIndex": 0}}}],
             "ccs": []})",
         JsonKind::missingMember, "switches[0].action.pedalAction.kind"},
        {R"({"switches": [], "ccs": [{"controller": 1, "inverted": true,
             "target": {"pedalControl": {"boardIndex": 0, "pedalIndex": 0}}}]})",
         JsonKind::missingMember, "ccs[0].target.pedalControl.controlIndex"},
        {R"({"switches": [], "ccs": [{"controller": 1, "inverted": true,
             "target": {"boardLevel": {"boardIndex": 0, "boardLabelHint": 1}}}]})",
         JsonKind::wrongType, "ccs[0].target.boardLevel.boardLabelHint"},
        {R"({"switches": []})", JsonKind::missingMember, "ccs"},
        {R"({"ccs": []})", JsonKind::missingMember, "switches"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_TRUE(failsWithJsonError([&] { readLegacy(row.text); }, row.kind, row.path,
                                       row.keyCount ? std::optional(unionKeyCountError) : std::nullopt));
    }
}

// A saved rig's map is tried in the current form first, then in this one:
// the two forms must tell themselves apart exactly where they differ.
TEST(LegacyMIDIMapTest, OnlyPositionAddressedBindingsTellTheFormsApart) {
    const std::string rigWide = R"({
        "switches": [{"program": 1, "action": {"tapTempo": {}}}, {"program": 2, "action": {"rigBypass": {}}}],
        "ccs": [{"controller": 7, "inverted": true, "target": {"rigVolume": {}}}]})";
    const MIDIMap current = MIDIMap::fromJson(platform::JsonReader::parse(rigWide));
    EXPECT_EQ(current.switches.size(), 2u);
    EXPECT_EQ(current.ccs.size(), 1u);
    EXPECT_TRUE(current.keys.empty());
    EXPECT_EQ(readLegacy(rigWide).switches.size(), 2u);

    const std::string byPosition = R"({
        "switches": [{"program": 1, "action": {"boardSolo": {"boardIndex": 0}}}], "ccs": []})";
    EXPECT_TRUE(failsWithJsonError([&] { MIDIMap::fromJson(platform::JsonReader::parse(byPosition)); },
                                   JsonKind::missingMember, "switches[0].action.boardSolo.boardID"));
    EXPECT_EQ(readLegacy(byPosition).switches.at(0).action, Legacy::LegacyAction(Legacy::BoardSolo{0}));
}

}  // namespace fuzzmoor::test
