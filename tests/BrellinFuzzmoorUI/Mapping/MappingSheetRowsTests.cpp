// The mapping sheet's rows and status lines apart from any widget: the rows
// of rigs of every shape, and the status texts in a table.
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/Looper/LooperPedal.h"
#include "BrellinFuzzmoor/Pedals/Looper/TapeLooperPedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoorUI/Mapping/MappingSheetRows.h"
#include "tests/BrellinFuzzmoor/Support/MIDIControllerRig.h"
#include "tests/BrellinFuzzmoor/Support/TestPedalKinds.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace fuzzmoor::ui;

// Checks the mapping sheet's switch rows, CC rows and status lines as plain values, with no
// widget. Switch rows start with those of the rig, then take the boards in turn, each with its own
// rows followed by those of its pedals. CC rows put the rig volume and the board's level before
// its pedals' controls. Expected labels are appended in that same order and compared as one list,
// so a row in the wrong place fails like a wrong text. Rows are built from the boards passed in,
// so a change to the rig shows only after another call.
std::vector<std::string> labels(const std::vector<SwitchRowModel>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.label);
    return out;
}

// The rows that open the switch list whatever boards follow. The board test copies this list and
// appends to it, so its order counts.
const std::vector<std::string> rigRows{"Rig Bypass", "Rig Mute", "Input Mute", "All Boards On"};

TEST(MappingSheetRowsTest, ARigWithoutBoardsHasTheRigRowsAndTheVolume) {
    MIDIControllerRig rig;
    const auto switches = switchRows({});
    EXPECT_EQ(labels(switches), rigRows);
    EXPECT_EQ(switches[0].id, "sw-rig");
    EXPECT_EQ(switches[3].action, MIDIMap::Action(MIDIMap::AllBoards{}));
    const auto ccs = ccRows({});
    // The size is asserted, not just expected, because the next line reads element 0.
    ASSERT_EQ(ccs.size(), 1u);
    EXPECT_EQ(ccs[0], (CCRowModel{"cc-rigvol", MIDIMap::RigVolume{}, "Rig \u00b7 Volume"}));
}

TEST(MappingSheetRowsTest, BoardsAndTheirMainLanePedalsEachGiveTheirRows) {
    MIDIControllerRig rig;
    const auto empty = rig.addBoard();
    empty->setLabel("Clean");
    const auto overdrive = PedalRegistry::makePedal("Overdrive");
    const auto looper = std::make_shared<LooperPedal>(0, 0);
    const auto tape = std::make_shared<TapeLooperPedal>(0, 0);
    const auto transport = std::make_shared<TransportTestPedal>();
    // The four pedals cover the different sets of switch rows: a bypass alone, a bypass with
    // looper actions, a looper kind that still has only its bypass, and a bypass with a transport
    // action.
    const auto full = rig.addBoard({overdrive, looper, tape, transport});
    full->setLabel("");  // unnamed: named by its bar title
    const auto boards = rig.fuzzmoor().boards.get();

    const auto switches = switchRows(boards);
    std::vector<std::string> expected = rigRows;
    // Three rows for each board, then its pedals. The second board has an empty label, so its rows
    // take "Board 2" from its place, counted from 1.
    for (const char* row : {"Clean \u00b7 Solo", "Clean \u00b7 Audible", "Clean \u00b7 Bypass", "Board 2 \u00b7 Solo",
                            "Board 2 \u00b7 Audible", "Board 2 \u00b7 Bypass", "Board 2 \u00b7 Overdrive \u00b7 Bypass"})
        expected.push_back(row);
    // Pedal names come from displayName() instead of being written out, so this test checks how a
    // label is put together and not what the pedal is called.
    const std::string looperPrefix = "Board 2 \u00b7 " + looper->displayName() + " \u00b7 ";
    for (const char* action : {"Bypass", "Record", "Stop", "Cue Stop", "Reverse", "Sync", "Reset", "Track A", "Track B",
                               "Track C", "Track D"})
        expected.push_back(looperPrefix + action);
    expected.push_back("Board 2 \u00b7 " + tape->displayName() + " \u00b7 Bypass");  // no looper actions
    expected.push_back("Board 2 \u00b7 " + transport->displayName() + " \u00b7 Bypass");
    // The transport row ends in the pedal's own name for the action, not in a general word.
    expected.push_back("Board 2 \u00b7 " + transport->displayName() + " \u00b7 " + transport->midiTransportName());
    EXPECT_EQ(labels(switches), expected);

    const std::string boardID = empty->id().toString();
    // Positions follow from the list above: 0 to 3 are the rig, 4 to 6 the first board, 7 to 9 the
    // second, 10 the overdrive's bypass and 11 the looper's. Looper actions then run from Record
    // at 12 to Track D at 21.
    EXPECT_EQ(switches[4], (SwitchRowModel{"sw-solo-" + boardID, MIDIMap::BoardSolo{empty->id()}, "Clean \u00b7 Solo"}));
    EXPECT_EQ(switches[6].id, "sw-byp-" + boardID);
    EXPECT_EQ(switches[10].id, "sw-pb-" + overdrive->id().toString());
    EXPECT_EQ(switches[12].id, "sw-la-rec-" + looper->id().toString());
    EXPECT_EQ(switches[21].id, "sw-la-trackD-" + looper->id().toString());
    // Tracks are stored counting from 0, so Track D carries index 3.
    EXPECT_EQ(switches[21].action, MIDIMap::Action(MIDIMap::PedalAction{looper->id(), MIDIMap::LooperTrack{3}}));
    EXPECT_EQ(switches.back().action,
              MIDIMap::Action(MIDIMap::PedalAction{transport->id(), MIDIMap::PedalPrimaryTransport{}}));

    const auto ccs = ccRows(boards);
    // Row 0 is the rig volume, and 1 and 2 are the levels of the two boards. The second board's
    // pedals start at 3.
    ASSERT_GE(ccs.size(), 3u);
    EXPECT_EQ(ccs[1], (CCRowModel{"cc-blvl-" + boardID, MIDIMap::BoardLevel{empty->id(), std::nullopt}, "Clean \u00b7 Level"}))
        << "a board without pedals: its level row";
    EXPECT_EQ(ccs[2].label, "Board 2 \u00b7 Level");
    // Every continuous control of every pedal, in ccMappableControls() order; no board name.
    std::size_t at = 3;
    // The row position runs on across all pedals, while i starts again at 0 for each one. That i
    // is both the end of the row's id and the control index stored in its target, so reordering a
    // pedal's controls changes which control a row stands for.
    for (const auto& pedal : full->pedals()) {
        const auto controls = pedal->ccMappableControls();
        for (std::size_t i = 0; i < controls.size(); ++i, ++at) {
            // Stops the test before a missing row would be read past the end of the list.
            ASSERT_LT(at, ccs.size());
            EXPECT_EQ(ccs[at], (CCRowModel{"cc-" + pedal->id().toString() + "-" + std::to_string(i),
                                           MIDIMap::PedalControl{pedal->id(), static_cast<std::int64_t>(i), std::nullopt,
                                                                 std::nullopt},
                                           pedal->displayName() + " \u00b7 " + controls[i].label}));
        }
    }
    // The loop shows that each control has its row; this shows that no further row comes after
    // them.
    EXPECT_EQ(at, ccs.size());
    EXPECT_EQ(ccs[3].label, "Overdrive \u00b7 Drive");

    // A pedal taken off the board is gone at the next build.
    rig.fuzzmoor().removeBoard(full);
    // Only the board without pedals is left: 4 rig rows and its 3 own rows make 7.
    EXPECT_EQ(switchRows(rig.fuzzmoor().boards.get()).size(), 7u);
}

TEST(MappingSheetRowsTest, StatusLines) {
    const MIDIMap::Action action = MIDIMap::RigMute{};
    // The optional wrapper lets a table entry be either a binding or nullopt. All the bindings
    // share one action, since the status shows how a row is reached and not what it does.
    const auto program = [&](std::uint8_t number, std::optional<std::uint8_t> channel) {
        return std::optional<MIDIMap::SwitchBinding>(programBinding(number, action, channel));
    };
    const auto key = [&](std::string k, KeyModifiers modifiers) {
        return std::optional<MIDIMap::KeyBinding>(MIDIMap::KeyBinding{std::move(k), modifiers, action, std::nullopt});
    };
    // Channels are stored from 0 and shown from 1, so 0 reads "ch 1", and 255 must read "ch 256"
    // instead of wrapping round to 0. A binding for any channel names none. While a row is
    // learning, the prompt replaces the binding it already has.
    const struct {
        const char* what;
        bool learningPC;
        bool learningKey;
        std::optional<MIDIMap::SwitchBinding> pc;
        std::optional<MIDIMap::KeyBinding> key;
        const char* status;
    } switches[] = {
        {"unbound", false, false, std::nullopt, std::nullopt, "Unassigned"},
        {"channel 0", false, false, program(0, 0), std::nullopt, "PC 0 \u00b7 ch 1"},
        {"any channel", false, false, program(0, std::nullopt), std::nullopt, "PC 0"},
        {"shift and Z", false, false, std::nullopt, key("z", {KeyModifiers::shift}), "Key \u21e7Z"},
        {"both", false, false, program(5, std::nullopt), key("1", {}), "PC 5 \u00b7 Key 1"},
        {"a hand-edited channel", false, false, program(3, 255), std::nullopt, "PC 3 \u00b7 ch 256"},
        {"learning a footswitch", true, false, program(5, 0), std::nullopt, "Listening \u2014 press a footswitch\u2026"},
        {"learning a key", false, true, program(5, 0), std::nullopt, "Listening \u2014 press a key\u2026"},
    };
    for (const auto& c : switches) EXPECT_EQ(switchStatus(c.learningPC, c.learningKey, c.pc, c.key), c.status) << c.what;

    const MIDIMap::CCTarget volume = MIDIMap::RigVolume{};
    EXPECT_EQ(ccStatus(false, std::nullopt), "Unassigned");
    // The stored channel 1 is shown as 2, and the inverted mark comes last. The plain binding for
    // CC 74 below has neither part.
    EXPECT_EQ(ccStatus(false, controllerBinding(11, volume, 1, true)), "CC 11 \u00b7 ch 2 \u00b7 inverted");
    EXPECT_EQ(ccStatus(false, controllerBinding(74, volume)), "CC 74");
    EXPECT_EQ(ccStatus(false, controllerBinding(1, volume, 255)), "CC 1 \u00b7 ch 256");
    EXPECT_EQ(ccStatus(true, controllerBinding(74, volume)), "Listening \u2014 move an expression pedal\u2026");
}

}  // namespace
}  // namespace fuzzmoor::test
