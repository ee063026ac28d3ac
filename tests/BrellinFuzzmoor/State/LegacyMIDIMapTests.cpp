/*
 * Covers MIDI maps saved in an older form, where bindings name boards and pedals by position
 * instead of by id. The first tests read that form alone, good and bad, and compare it with the
 * current form. The conversion test then turns positions into ids against a given list of boards,
 * dropping a binding whose position names nothing. The last two go through a whole rig document,
 * where the current form is tried first and the older one is converted with the ids of the boards
 * read along with it.
 */
#include "BrellinFuzzmoor/State/LegacyMIDIMap.h"

#include "RecordSamples.h"

#include "BrellinFuzzmoor/Board/SplitMode.h"
#include "BrellinFuzzmoor/Board/StereoRoute.h"
#include "BrellinFuzzmoor/State/BoardState.h"
#include "BrellinFuzzmoor/State/FuzzmoorState.h"
#include "BrellinFuzzmoor/State/TaggedUnionJson.h"
#include "Platform/Json.h"
#include "Platform/JsonReader.h"
#include "tests/BrellinFuzzmoor/Support/MIDIMapFixtures.h"
#include "tests/support/JsonFailure.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace fuzzmoor::test {
namespace {

using JsonKind = platform::JsonError::Kind;
using Legacy = LegacyMIDIMap;

// Reads the older form alone and converts nothing, so the positions stay as written in the text.
LegacyMIDIMap readLegacy(std::string_view text) { return LegacyMIDIMap::fromJson(platform::JsonReader::parse(text)); }
// Reads a whole rig document, which also picks the form of its map and converts an older one.
FuzzmoorState readRig(const std::string& text) { return FuzzmoorState::fromJson(platform::JsonReader::parse(text)); }

// Two boards. The first holds a pedal, a parallel section and a pedal, so its
// pedal list is two long and index 1 names the third segment; the second holds
// its only lone pedal after a stereo split and a merge. Pedal 10 has five
// controls' values, far fewer than 40.
std::vector<BoardState> positionedBoards() {
    // The ids come from the fixed sample numbers, so the conversion rows can name the expected
    // pedals by the same numbers.
    BoardState first{sampleId(1), "Verse", {}};
    first.segments.emplace_back(samplePedal("Fuzz", 10, 0.1));
    // Pedals 11 and 12 sit inside the section and can't be reached by a position, so their ids
    // must not turn up in a converted map.
    first.segments.emplace_back(
        ParallelSectionState{{samplePedal("Echo", 11, 0.2)}, {samplePedal("Chorus", 12, 0.3)}, SplitMode::both});
    first.segments.emplace_back(samplePedal("Boost", 13, 0.4));
    BoardState second{sampleId(2), "Lead", {}};
    // The pedal in the split's lane is not counted either, which makes pedal 21 the one at index 0
    // of this board.
    second.segments.emplace_back(StereoSplitState{{samplePedal("Phaser", 20, 0.5)}, {}, StereoRoute::stereo});
    second.segments.emplace_back(MergeToMonoState{});
    second.segments.emplace_back(samplePedal("Reverb", 21, 0.6));
    return {first, second};
}

// A legacy action or target, and the current one it converts to, if any.
template <typename Legacy, typename Current>
struct ConversionRow {
    const char* what;
    // Within this template Legacy is the type parameter and hides the alias of the same name
    // declared above.
    Legacy legacy;
    // Unset when the binding must be dropped.
    std::optional<Current> converted;
};
using SwitchRow = ConversionRow<Legacy::LegacyAction, MIDIMap::Action>;
using CCRow = ConversionRow<Legacy::LegacyCCTarget, MIDIMap::CCTarget>;

// Channels, hints and inversion vary along the rows, so that each is seen set
// and unset on the way through.
Legacy::LegacySwitchBinding switchBinding(std::size_t row, const Legacy::LegacyAction& action) {
    // Row 0 gets channel 0 and no hint, row 1 no channel and the hint Switch 1, row 4 both.
    // Channel 0 is a real channel and must not be taken for an absent one. The row number as
    // program keeps the bindings apart, so a wrong order would be noticed.
    return {static_cast<std::uint8_t>(row),
            row % 2 == 0 ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(row % 16)) : std::nullopt,
            action, row % 3 == 0 ? std::nullopt : std::optional<std::string>("Switch " + std::to_string(row))};
}

Legacy::LegacyCCBinding ccBinding(std::size_t row, const Legacy::LegacyCCTarget& target) {
    // Controllers count down from 255, so row 1 has controller 254, channel 1 and inversion on,
    // while row 0 has controller 255, no channel and no inversion.
    return {static_cast<std::uint8_t>(255 - row),
            row % 2 == 1 ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(row)) : std::nullopt, target,
            row % 3 == 1};
}

// Everything except the action is copied as it was, which is the rule the conversion has to keep.
MIDIMap::SwitchBinding convertedSwitch(const Legacy::LegacySwitchBinding& legacy, const MIDIMap::Action& action) {
    return {.program = legacy.program, .channel = legacy.channel, .action = action,
            .displayNameHint = legacy.displayNameHint};
}

// The target is the only field that may change; controller, channel and inversion pass through.
MIDIMap::CCBinding convertedCC(const Legacy::LegacyCCBinding& legacy, const MIDIMap::CCTarget& target) {
    return {.controller = legacy.controller, .channel = legacy.channel, .target = target, .inverted = legacy.inverted};
}

// Each row's binding converted on its own becomes the row's binding or
// nothing, and nothing else; all rows converted at once give the kept ones in
// their order. `bind` makes a row's legacy binding of the list `from`,
// `rebind` the current binding of the list `to` with its byte fields and flags.
template <typename Legacy, typename Current, typename LegacyBinding, typename Binding, typename Bind, typename Rebind>
void expectConversions(const std::vector<ConversionRow<Legacy, Current>>& rows,
                       std::vector<LegacyBinding> LegacyMIDIMap::*from, std::vector<Binding> MIDIMap::*to, Bind bind,
                       Rebind rebind, const std::vector<BoardState>& boards) {
    // These two grow row by row, so that after the loop the same rows can be converted together.
    LegacyMIDIMap whole;
    MIDIMap expected;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].what);
        const LegacyBinding legacy = bind(i, rows[i].legacy);
        // The member pointers choose which list is filled, so one body serves both switches and
        // controllers.
        LegacyMIDIMap one;
        (one.*from).push_back(legacy);
        MIDIMap alone;
        // For a dropped row this map stays empty. Comparing whole maps then also proves that the
        // conversion put nothing in the other lists.
        if (rows[i].converted) (alone.*to).push_back(rebind(legacy, *rows[i].converted));
        EXPECT_EQ(one.converted(boards), alone);
        (whole.*from).push_back(legacy);
        (expected.*to).insert((expected.*to).end(), (alone.*to).begin(), (alone.*to).end());
    }
    // Repeats the conversion with dropped bindings between kept ones, which shows that a drop
    // neither ends the conversion nor changes the order of the rest.
    EXPECT_EQ(whole.converted(boards), expected);
}

}  // namespace

// Reading only records the positions. Whether they name anything is left to the conversion, so
// negative and very large indexes are accepted here.
TEST(LegacyMIDIMapTest, ReadsEveryCaseWithIndexesUncheckedAndUnknownMembersPassedOver) {
    // A null channel or hint reads as an absent one. Members the older form doesn't know are
    // passed over wherever they stand: the keys list, the boardID text beside a boardIndex, and
    // the inputMute2 key beside tunerToggle, which therefore still counts as one action.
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
    // In the order of the document. The boardIndex given to rigMute has left no trace, and the
    // indexes -1 and 7 are kept as they were.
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
    // Hints that are missing or null both end as unset, while control index 40 and pedal index -4
    // stay as written.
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
        // Set where an action doesn't hold exactly one known case; the shared key count message is
        // then expected as well.
        bool keyCount = false;
    };
    // Two known cases in one action fail, and so does an empty action. An inputMute alone fails in
    // the same way, because the older form has no such case and is left with zero known keys. An
    // index of 0.5 is refused as a fraction, and program 256 as out of range for a byte.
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
        // The call has to run inside the lambda, so that the helper can catch the error and
        // compare it.
        EXPECT_TRUE(failsWithJsonError([&] { readLegacy(row.text); }, row.kind, row.path,
                                       row.keyCount ? std::optional(unionKeyCountError) : std::nullopt));
    }
}

// A saved rig's map is tried in the current form first, then in this one:
// the two forms must tell themselves apart exactly where they differ.
TEST(LegacyMIDIMapTest, OnlyPositionAddressedBindingsTellTheFormsApart) {
    // Nothing here refers to a board or a pedal, so both forms accept the same text.
    const std::string rigWide = R"({
        "switches": [{"program": 1, "action": {"tapTempo": {}}}, {"program": 2, "action": {"rigBypass": {}}}],
        "ccs": [{"controller": 7, "inverted": true, "target": {"rigVolume": {}}}]})";
    const MIDIMap current = MIDIMap::fromJson(platform::JsonReader::parse(rigWide));
    EXPECT_EQ(current.switches.size(), 2u);
    EXPECT_EQ(current.ccs.size(), 1u);
    // The text has no keys member, which the current form reads as an empty list and not as an
    // error.
    EXPECT_TRUE(current.keys.empty());
    EXPECT_EQ(readLegacy(rigWide).switches.size(), 2u);

    const std::string byPosition = R"({
        "switches": [{"program": 1, "action": {"boardSolo": {"boardIndex": 0}}}], "ccs": []})";
    // This failure is what lets a rig reader move on to the older form: a position without a
    // boardID can't pass as a current binding.
    EXPECT_TRUE(failsWithJsonError([&] { MIDIMap::fromJson(platform::JsonReader::parse(byPosition)); },
                                   JsonKind::missingMember, "switches[0].action.boardSolo.boardID"));
    EXPECT_EQ(readLegacy(byPosition).switches.at(0).action, Legacy::LegacyAction(Legacy::BoardSolo{0}));
}

// Positions become the ids of the records at those positions; a position that
// names nothing drops its binding and nothing else.
TEST(LegacyMIDIMapTest, ConvertsPositionsToTheIdsOfTheRigsRecordsAndDropsBindingsThatNameNothing) {
    // The first board's pedal list is 10 and 13, the second's is 21 alone.
    const std::vector<BoardState> boards = positionedBoards();
    const platform::Uuid verse = boards[0].id;
    const platform::Uuid lead = boards[1].id;
    const platform::Uuid fuzz = sampleId(10);
    const platform::Uuid boost = sampleId(13);
    const platform::Uuid reverb = sampleId(21);

    // Every legacy case has rows, and none becomes an input mute.
    std::vector<SwitchRow> switchRows{
        {"rig bypass", Legacy::RigBypass{}, MIDIMap::RigBypass{}},
        {"rig mute", Legacy::RigMute{}, MIDIMap::RigMute{}},
        {"all boards", Legacy::AllBoards{}, MIDIMap::AllBoards{}},
        {"tuner toggle", Legacy::TunerToggle{}, MIDIMap::TunerToggle{}},
        {"tap tempo", Legacy::TapTempo{}, MIDIMap::TapTempo{}},
        {"solo of the second board", Legacy::BoardSolo{1}, MIDIMap::BoardSolo{lead}},
        {"solo past the last board", Legacy::BoardSolo{2}, std::nullopt},
        {"audible of the first board", Legacy::BoardAudible{0}, MIDIMap::BoardAudible{verse}},
        {"audible of a negative board", Legacy::BoardAudible{-1}, std::nullopt},
        {"bypass of the second board", Legacy::BoardBypass{1}, MIDIMap::BoardBypass{lead}},
        {"bypass of a board far past the end", Legacy::BoardBypass{INT64_MAX}, std::nullopt},
        {"the first pedal", Legacy::PedalBypass{0, 0}, MIDIMap::PedalBypass{fuzz}},
        {"pedal 1 is the third segment: the section is not counted", Legacy::PedalBypass{0, 1},
         MIDIMap::PedalBypass{boost}},
        {"pedal 2: the section's pedals are not counted either", Legacy::PedalBypass{0, 2}, std::nullopt},
        {"a negative pedal", Legacy::PedalBypass{0, -1}, std::nullopt},
        {"a pedal of a board past the end", Legacy::PedalBypass{2, 0}, std::nullopt},
        {"a pedal of a negative board", Legacy::PedalBypass{-1, 0}, std::nullopt},
        {"the lone pedal after a split and a merge", Legacy::PedalBypass{1, 0}, MIDIMap::PedalBypass{reverb}},
        {"a looper track keeps its index", Legacy::PedalAction{1, 0, MIDIMap::LooperTrack{3}},
         MIDIMap::PedalAction{reverb, MIDIMap::LooperTrack{3}}},
        {"a pedal action past the pedal list", Legacy::PedalAction{1, 1, MIDIMap::LooperReset{}}, std::nullopt},
    };
    // Pedal 1 of board 0 is valid, so a row can fail here only if its kind is lost or changed on
    // the way.
    for (const MIDIMap::PedalActionKind& kind : everyPedalActionKind())
        switchRows.push_back({"every pedal action kind is kept", Legacy::PedalAction{0, 1, kind},
                              MIDIMap::PedalAction{boost, kind}});

    // Board and pedal positions are checked, but the control index is not: 40 and -3 are copied as
    // they are, together with the hints. A hint doesn't save a binding either, as the level of
    // board 2 is dropped although it carries one.
    const std::vector<CCRow> ccRows{
        {"rig volume", Legacy::RigVolume{}, MIDIMap::RigVolume{}},
        {"the second board's level keeps its hint", Legacy::BoardLevel{1, "Lead"},
         MIDIMap::BoardLevel{lead, "Lead"}},
        {"the first board's level without a hint", Legacy::BoardLevel{0, std::nullopt},
         MIDIMap::BoardLevel{verse, std::nullopt}},
        {"the level of a board past the end", Legacy::BoardLevel{2, "Gone"}, std::nullopt},
        {"the level of a negative board", Legacy::BoardLevel{-2, std::nullopt}, std::nullopt},
        {"control 40 of a pedal of five is copied unchecked", Legacy::PedalControl{0, 0, 40, "Fuzz", "Gain"},
         MIDIMap::PedalControl{fuzz, 40, "Fuzz", "Gain"}},
        {"a negative control index too", Legacy::PedalControl{1, 0, -3, std::nullopt, "Tone"},
         MIDIMap::PedalControl{reverb, -3, std::nullopt, "Tone"}},
        {"a control of a pedal past the list", Legacy::PedalControl{0, 2, 0, "Echo", std::nullopt}, std::nullopt},
        {"a control of a negative pedal", Legacy::PedalControl{1, -1, 0, std::nullopt, std::nullopt}, std::nullopt},
        {"a control on a board past the end", Legacy::PedalControl{5, 0, 0, std::nullopt, std::nullopt},
         std::nullopt},
    };

    // The two calls differ only in the lists they fill and in the helpers that make the bindings.
    expectConversions(switchRows, &LegacyMIDIMap::switches, &MIDIMap::switches, switchBinding, convertedSwitch, boards);
    expectConversions(ccRows, &LegacyMIDIMap::ccs, &MIDIMap::ccs, ccBinding, convertedCC, boards);
    // The smallest input: a map without bindings gives the empty current map even when there are
    // boards.
    EXPECT_EQ(LegacyMIDIMap{}.converted(boards), MIDIMap::empty);
    LegacyMIDIMap everything;
    for (std::size_t i = 0; i < switchRows.size(); ++i) everything.switches.push_back(switchBinding(i, switchRows[i].legacy));
    for (std::size_t i = 0; i < ccRows.size(); ++i) everything.ccs.push_back(ccBinding(i, ccRows[i].legacy));
    // With no boards each position is out of range. Of all the rows only those without a position
    // remain: rig bypass, rig mute, all boards, tuner toggle and tap tempo, and among the
    // controllers the rig volume.
    const MIDIMap withoutBoards = everything.converted({});
    EXPECT_EQ(withoutBoards.switches.size(), 5u) << "only the rig-wide actions stay without boards";
    EXPECT_EQ(withoutBoards.ccs.size(), 1u) << "and the rig volume";
}

// Boards and pedals saved without ids get new ones on every read; the older
// map's positions must land on the ids of that very read, which are the ids
// the rig's live boards and pedals take when it is built.
TEST(LegacyMIDIMapTest, InARigDocumentTheBindingsAddressTheIdsMadeUpForRecordsSavedWithoutThem) {
    // The record has no id, so reading has to make one up each time it appears in the document.
    const std::string pedal = R"({"type": "Fuzz", "knobValues": [0.5], "bypass": 0})";
    // The first board lists plain pedals and the second uses segments, so positions must work for
    // both ways of saving a board. The third switch binding points at pedal 1 of the second board,
    // whose only lone pedal is at 0, because the parallel section isn't counted.
    const std::string document = R"({"version": 1, "boards": [
        {"label": "Old", "pedals": [)" + pedal + ", " + pedal + R"(]},
        {"label": "New", "segments": [
            {"parallel": {"_0": {"branchA": [)" + pedal + R"(], "branchB": [], "mode": "both"}}},
            {"pedal": {"_0": )" + pedal + R"(}}]}],
      "midiMap": {
        "switches": [
            {"program": 1, "action": {"boardSolo": {"boardIndex": 1}}},
            {"program": 2, "channel": 3, "displayNameHint": "Boost",
             "action": {"pedalBypass": {"boardIndex": 0, "pedalIndex": 1}}},
            {"program": 3, "action": {"pedalAction": {"boardIndex": 1, "pedalIndex": 1,
                                                      "kind": {"looperStop": {}}}}},
            {"program": 4, "action": {"tapTempo": {}}}],
        "ccs": [
            {"controller": 4, "inverted": true,
             "target": {"pedalControl": {"boardIndex": 1, "pedalIndex": 0, "controlIndex": 2}}},
            {"controller": 5, "channel": 0, "inverted": false,
             "target": {"boardLevel": {"boardIndex": 0, "boardLabelHint": "Old"}}}]}})";

    LogCapture log;
    // The same text is read twice, to get two rigs with different made-up ids.
    const FuzzmoorState first = readRig(document);
    const FuzzmoorState second = readRig(document);
    // Neither the use of the older form nor the binding dropped in it is logged.
    EXPECT_TRUE(log.allLines().empty());
    // Without this the loop below could pass with ids that were fixed rather than made for each
    // read.
    ASSERT_NE(first.boards[0].id, second.boards[0].id);
    for (const FuzzmoorState& rig : {first, second}) {
        // The three size checks are fatal because the expectations below index into these lists.
        ASSERT_EQ(rig.boards.size(), 2u);
        ASSERT_EQ(rig.boards[0].pedals().size(), 2u);
        ASSERT_EQ(rig.boards[1].pedals().size(), 1u);
        MIDIMap expected;
        // Built from the ids of the rig at hand, so a map converted against some other read's ids
        // would fail. Program 3 is missing because its pedal position names nothing.
        expected.switches = {
            {.program = 1, .channel = {}, .action = MIDIMap::BoardSolo{rig.boards[1].id}, .displayNameHint = {}},
            {.program = 2, .channel = 3, .action = MIDIMap::PedalBypass{rig.boards[0].pedals()[1].id},
             .displayNameHint = "Boost"},
            {.program = 4, .channel = {}, .action = MIDIMap::TapTempo{}, .displayNameHint = {}},
        };
        expected.ccs = {
            {.controller = 4, .channel = {}, .target = MIDIMap::PedalControl{rig.boards[1].pedals()[0].id, 2, {}, {}},
             .inverted = true},
            {.controller = 5, .channel = 0, .target = MIDIMap::BoardLevel{rig.boards[0].id, "Old"},
             .inverted = false},
        };
        EXPECT_EQ(rig.midiMap, expected);

        // Saved again, it is in the current form, ids and all.
        const std::string saved = platform::serializeJson(rig.toJson());
        // No position may remain in the saved text, since the older form is converted once and not
        // written back.
        for (const char* position : {"boardIndex", "pedalIndex"})
            EXPECT_EQ(saved.find(position), std::string::npos) << saved;
        // The made-up ids are now part of the text, so this read gives the same rig instead of new
        // ids.
        EXPECT_EQ(readRig(saved), rig);
    }
}

// Where both forms read, the current one wins: the older form has no key
// bindings, so a map that kept its key was never converted.
TEST(LegacyMIDIMapTest, InARigDocumentAMapOfRigWideBindingsReadsAsACurrentMap) {
    // The key binding is the marker: the older form reads this text too but has nowhere to keep a
    // key.
    const std::string map = R"({
        "switches": [{"program": 1, "action": {"tapTempo": {}}}, {"program": 2, "action": {"rigMute": {}}}],
        "ccs": [{"controller": 7, "channel": 1, "inverted": true, "target": {"rigVolume": {}}}],
        "keys": [{"key": "t", "modifiers": 1, "action": {"tapTempo": {}}}]})";
    // Shows that the older form really accepts this map, without which the test would say nothing
    // about which form is preferred.
    ASSERT_EQ(readLegacy(map).switches.size(), 2u);

    LogCapture log;
    const FuzzmoorState rig = readRig(R"({"version": 1, "boards": [], "midiMap": )" + map + "}");
    EXPECT_TRUE(log.allLines().empty());
    // Fatal, because the map is read through the optional below.
    ASSERT_TRUE(rig.midiMap.has_value());
    EXPECT_EQ(*rig.midiMap, MIDIMap::fromJson(platform::JsonReader::parse(map)));
    // One key remains, which could not be so if the map had gone through the older form.
    EXPECT_EQ(rig.midiMap->keys.size(), 1u);
}

}  // namespace fuzzmoor::test
